#pragma once

// The program's digests (FIPS 180-4). SHA-256 in lower-case hexadecimal is its digest text everywhere:
// package contents, blobs. Data of any size is hashed whole.

#include <QByteArray>
#include <QString>

/// The 20-byte SHA-1 digest; null only when the digest could not be computed.
QByteArray XVSHA1(const QByteArray &data);
/// The 32-byte SHA-256 digest; null only when the digest could not be computed.
QByteArray XVSHA256(const QByteArray &data);
/// The SHA-256 digest of the string's UTF-8 bytes as 64 lower-case hexadecimal digits; a null string
/// hashes as empty input.
QString XVSHA256Hex(const QString &string);
