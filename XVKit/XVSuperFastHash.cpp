/*
 * Folds a byte buffer into 32 bits, four bytes at a time, then mixes in the one to three bytes
 * left over and scrambles the result.
 */
#include "XVKit/XVSuperFastHash.h"

namespace {

// Built byte by byte, so the value is the same on any byte order and the pointer needs no
// alignment.
quint32 read16(const unsigned char *p)
{
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8);
}

// A tail byte as a signed char, sign-extended to 32 bits, as the published algorithm reads it.
quint32 signedByte(unsigned char b)
{
    // For example, 0x41 stays 0x41, but 0xFF becomes 0xFFFFFFFF and so changes the upper bits too.
    return static_cast<quint32>(static_cast<qint32>(static_cast<signed char>(b)));
}

} // namespace

quint32 XVSuperFastHash(const void *bytes, quint32 length)
{
    if (!bytes || length == 0)
        return 0;
    const auto *data = static_cast<const unsigned char *>(bytes);
    quint32 hash = length;
    // A length of 7 gives one group of four and a remainder of 3.
    const quint32 remainder = length & 3;

    for (quint32 groups = length >> 2; groups > 0; --groups) {
        hash += read16(data);
        const quint32 temp = (read16(data + 2) << 11) ^ hash;
        hash = (hash << 16) ^ temp;
        data += 4;
        hash += hash >> 11;
    }

    switch (remainder) {
    case 3:
        hash += read16(data);
        hash ^= hash << 16;
        hash ^= signedByte(data[2]) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += read16(data);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += signedByte(data[0]);
        hash ^= hash << 10;
        hash += hash >> 1;
        break;
    default:
        break;
    }

    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}
