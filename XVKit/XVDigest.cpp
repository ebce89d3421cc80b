#include "XVKit/XVDigest.h"

#include "XVKit/XVDataEncoding.h"

#include <openssl/evp.h>

namespace {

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
    return digest(EVP_sha1(), data);
}

QByteArray XVSHA256(const QByteArray &data)
{
    return digest(EVP_sha256(), data);
}

QString XVSHA256Hex(const QString &string)
{
    return XVDataEncoding::xv_hexString(XVSHA256(string.toUtf8()));
}
