#pragma once

// A "Package" row: one installed version of an extension package. Rows are only added; the newest row
// of an identifier (greatest record identifier) is the installed one. Deleting the row deletes its file
// rows with it.

#include "Platform/store/FetchRequest.h"
#include "Platform/store/ManagedObject.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesdPackageFile;

class KesdPackage : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    QString packageName() const;
    void setPackageName(const QString &packageName);
    QString fileName() const;
    void setFileName(const QString &fileName);
    QString digest() const;
    void setDigest(const QString &digest);
    qint32 installMethod() const;
    void setInstallMethod(qint32 installMethod);
    /// The signature data, or nothing.
    std::optional<QVariantMap> sigData() const;
    void setSigData(const std::optional<QVariantMap> &sigData);
    qint32 sigId() const;
    void setSigId(qint32 sigId);
    QString recordIdentifier() const;
    void setRecordIdentifier(const QString &recordIdentifier);

    /// The package's file rows, unordered (inverse of KesdPackageFile::package).
    QList<std::shared_ptr<KesdPackageFile>> packageFiles() const;
    void addPackageFile(const std::shared_ptr<KesdPackageFile> &file);
};
