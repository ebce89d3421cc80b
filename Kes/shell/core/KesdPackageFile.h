#pragma once

// A "PackageFile" row: one file of a stored package, its bytes in a shared blob.

#include "Platform/store/FetchRequest.h"
#include "Platform/store/ManagedObject.h"

#include <QString>

#include <memory>

class KesdBlob;
class KesdPackage;

class KesdPackageFile : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();

    /// The NFC package-relative path.
    QString path() const;
    void setPath(const QString &path);
    bool executable() const;
    void setExecutable(bool executable);

    std::shared_ptr<KesdBlob> blob() const;
    void setBlob(const std::shared_ptr<KesdBlob> &blob);
    std::shared_ptr<KesdPackage> package() const;
    void setPackage(const std::shared_ptr<KesdPackage> &package);
};
