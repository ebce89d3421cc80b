/*
 * Gives typed access to the columns of a stored blob, each accessor passing a fixed attribute name
 * to the managed object's generic getters and setters.
 */
#include "Kes/shell/core/KesdBlob.h"

#include "Kes/shell/core/KesdPackageFile.h"

QString KesdBlob::entityName()
{
    return QStringLiteral("Blob");
}

platform::FetchRequest KesdBlob::fetchRequest()
{
    return platform::FetchRequest(entityName());
}

QByteArray KesdBlob::data() const
{
    return dataValue(QStringLiteral("data"));
}

// Stores the bytes alone: digest and size are separate attributes that the caller must set to
// match.
void KesdBlob::setData(const QByteArray &data)
{
    setValue(QStringLiteral("data"), data);
}

QString KesdBlob::digest() const
{
    return stringValue(QStringLiteral("digest"));
}

void KesdBlob::setDigest(const QString &digest)
{
    setValue(QStringLiteral("digest"), digest);
}

qint64 KesdBlob::size() const
{
    return int64Value(QStringLiteral("size"));
}

void KesdBlob::setSize(qint64 size)
{
    setValue(QStringLiteral("size"), size);
}

QList<std::shared_ptr<KesdPackageFile>> KesdBlob::packageFiles() const
{
    return relatedObjects<KesdPackageFile>(QStringLiteral("packageFiles"));
}
