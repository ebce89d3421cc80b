/*
 * Maps typed getters and setters onto a managed object's string-keyed values, keeping no copy of
 * its own, so a getter and its setter must use the same key.
 */
#include "Kes/shell/core/KesdPackageFile.h"

#include "Kes/shell/core/KesdBlob.h"
#include "Kes/shell/core/KesdPackage.h"

QString KesdPackageFile::entityName()
{
    return QStringLiteral("PackageFile");
}

platform::FetchRequest KesdPackageFile::fetchRequest()
{
    // Takes the name from entityName() so that the two cannot drift apart. No filter is set here:
    // unless the caller narrows it, the request covers the file rows of every package.
    return platform::FetchRequest(entityName());
}

QString KesdPackageFile::path() const
{
    return stringValue(QStringLiteral("path"));
}

void KesdPackageFile::setPath(const QString &path)
{
    setValue(QStringLiteral("path"), path);
}

bool KesdPackageFile::executable() const
{
    return boolValue(QStringLiteral("executable"));
}

void KesdPackageFile::setExecutable(bool executable)
{
    setValue(QStringLiteral("executable"), executable);
}

std::shared_ptr<KesdBlob> KesdPackageFile::blob() const
{
    return relatedObject<KesdBlob>(QStringLiteral("blob"));
}

void KesdPackageFile::setBlob(const std::shared_ptr<KesdBlob> &blob)
{
    setObject(QStringLiteral("blob"), blob);
}

std::shared_ptr<KesdPackage> KesdPackageFile::package() const
{
    return relatedObject<KesdPackage>(QStringLiteral("package"));
}

void KesdPackageFile::setPackage(const std::shared_ptr<KesdPackage> &package)
{
    setObject(QStringLiteral("package"), package);
}
