/*
 * Hashes files and packages over length-prefixed messages, with framed building the outer layer of
 * both. The package digest covers the blob digests rather than the contents, so file data is not
 * read again.
 */
#include "Kes/extensions/model/KesPackageDigest.h"

#include "XVKit/XVDigest.h"
#include "XVKit/XVLog.h"

namespace {

QByteArray framed(const char *tag, const QByteArray &body)
{
    // The tag and length keep a blob and a package body with equal bytes from hashing alike.
    QByteArray message = QByteArray(tag) + ' ' + QByteArray::number(body.size());
    message.append('\0');
    message.append(body);
    return message;
}

} // namespace

QByteArray KesBlobDigest(const QByteArray &data)
{
    return XVSHA256(framed("blob", data));
}

std::optional<QByteArray> KesPackageDigestForFiles(const QList<KesPackageFilePtr> &files)
{
    if (files.isEmpty()) {
        XVLogError(QStringLiteral("No files for digest"));
        return std::nullopt;
    }
    QByteArray body;
    // List order counts: the same files in another order give another digest. A non-executable
    // "a.js" adds 6 + 1 + 4 + 1 + 32 = 44 bytes.
    for (const KesPackageFilePtr &file : files) {
        const QByteArray path = file->path().toUtf8();
        body.append("path ").append(QByteArray::number(path.size()));
        body.append('\0');
        body.append(path);
        body.append(file->isExecutable() ? '\1' : '\0');
        body.append(file->blobDigest());
    }
    return XVSHA256(framed("package", body));
}
