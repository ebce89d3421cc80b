/*
 * Maps the properties of a package row to named attributes of the managed object and links the row
 * to its files. The scalar accessors pass values straight through under fixed names, while the
 * files are reached through a relationship that can be read as a list and extended one file at a
 * time.
 */
#include "Kes/shell/core/KesdPackage.h"

#include "Kes/shell/core/KesdPackageFile.h"

QString KesdPackage::entityName()
{
    return QStringLiteral("Package");
}

platform::FetchRequest KesdPackage::fetchRequest()
{
    return platform::FetchRequest(entityName());
}

QString KesdPackage::identifier() const
{
    return stringValue(QStringLiteral("identifier"));
}

void KesdPackage::setIdentifier(const QString &identifier)
{
    setValue(QStringLiteral("identifier"), identifier);
}

QString KesdPackage::packageName() const
{
    return stringValue(QStringLiteral("packageName"));
}

void KesdPackage::setPackageName(const QString &packageName)
{
    setValue(QStringLiteral("packageName"), packageName);
}

QString KesdPackage::fileName() const
{
    return stringValue(QStringLiteral("fileName"));
}

void KesdPackage::setFileName(const QString &fileName)
{
    setValue(QStringLiteral("fileName"), fileName);
}

QString KesdPackage::digest() const
{
    return stringValue(QStringLiteral("digest"));
}

// Stores the given digest as it is; adding a file doesn't update it, so the caller must keep the
// two in step.
void KesdPackage::setDigest(const QString &digest)
{
    setValue(QStringLiteral("digest"), digest);
}

qint32 KesdPackage::installMethod() const
{
    return int32Value(QStringLiteral("installMethod"));
}

void KesdPackage::setInstallMethod(qint32 installMethod)
{
    setValue(QStringLiteral("installMethod"), installMethod);
}

std::optional<QVariantMap> KesdPackage::sigData() const
{
    return dictionaryValue(QStringLiteral("sigData"));
}

void KesdPackage::setSigData(const std::optional<QVariantMap> &sigData)
{
    // An absent value is written as an invalid QVariant, while an empty map is written as a map,
    // so the two are passed on as different things.
    setValue(QStringLiteral("sigData"), sigData ? QVariant(*sigData) : QVariant());
}

qint32 KesdPackage::sigId() const
{
    return int32Value(QStringLiteral("sigId"));
}

void KesdPackage::setSigId(qint32 sigId)
{
    setValue(QStringLiteral("sigId"), sigId);
}

QString KesdPackage::recordIdentifier() const
{
    return stringValue(QStringLiteral("recordIdentifier"));
}

void KesdPackage::setRecordIdentifier(const QString &recordIdentifier)
{
    setValue(QStringLiteral("recordIdentifier"), recordIdentifier);
}

QList<std::shared_ptr<KesdPackageFile>> KesdPackage::packageFiles() const
{
    return relatedObjects<KesdPackageFile>(QStringLiteral("packageFiles"));
}

// Adds to the relationship without replacing the files already there.
void KesdPackage::addPackageFile(const std::shared_ptr<KesdPackageFile> &file)
{
    addObject(QStringLiteral("packageFiles"), file);
}
