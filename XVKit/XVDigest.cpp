#include "XVKit/XVDigest.h"

#include "XVKit/XVDataEncoding.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

namespace {

// OpenSSL's first digest sets up its provider machinery, which stays resident for the life of the process
// (about 2 MB of its code and heap); start-up hashes only short texts (package files, cache keys), which
// Qt's own code hashes in microseconds. Longer data goes to OpenSSL, whose code uses the processor's SHA
// instructions.
constexpr qsizetype kShortDataBytes = 64 * 1024;

QByteArray digest(const EVP_MD *type, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The whole size_t length: a 32-bit count would hash only the low part of data over 4 GiB.
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &length, type, nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(length));
}

} // namespace

QByteArray XVSHA1(const QByteArray &data)
{
    if (data.size() <= kShortDataBytes)
        return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
    return digest(EVP_sha1(), data);
}

QByteArray XVSHA256(const QByteArray &data)
{
    if (data.size() <= kShortDataBytes)
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    return digest(EVP_sha256(), data);
}

QString XVSHA256Hex(const QString &string)
{
    return XVDataEncoding::xv_hexString(XVSHA256(string.toUtf8()));
}
