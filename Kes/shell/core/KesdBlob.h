#pragma once

// A "Blob" row: file bytes stored once per content, however many package files use them.

#include "Platform/store/FetchRequest.h"
#include "Platform/store/ManagedObject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class KesdPackageFile;

class KesdBlob : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    QByteArray data() const;
    void setData(const QByteArray &data);
    QString digest() const;
    void setDigest(const QString &digest);
    qint64 size() const;
    void setSize(qint64 size);

    /// Every file row, of any package, that uses these bytes (inverse of KesdPackageFile::blob).
    QList<std::shared_ptr<KesdPackageFile>> packageFiles() const;
};
