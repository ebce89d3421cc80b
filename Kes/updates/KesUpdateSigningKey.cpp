/*
 * Decodes a base64 key fixed at compile time, yielding nothing unless exactly 32 bytes result.
 */
#include "Kes/updates/KesUpdateSigningKey.h"

#ifndef KES_UPDATE_PUBLIC_KEY
#define KES_UPDATE_PUBLIC_KEY ""
#endif

QByteArray KesUpdateSigningKey::publicKey()
{
    const QByteArray key = QByteArray::fromBase64(QByteArrayLiteral(KES_UPDATE_PUBLIC_KEY));
    return key.size() == 32 ? key : QByteArray();
}
