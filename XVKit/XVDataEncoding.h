#pragma once

// Binary-to-text encodings of byte buffers: Base64 (RFC 4648, standard and URL-safe), hexadecimal, two
// Base32 and two Base58 alphabets; and text detection of a buffer. Pure functions; decoders return nil
// (an empty optional) for text they cannot decode, never a partial result.
//
// Styles pick the alphabet:
//   Base32  0: "abcdefghkmnpqrstuvwxyz0123456789", the alphabet of the system's dynamic type identifiers
//           any other: Crockford's "0123456789abcdefghjkmnpqrstvwxyz" (lower case, no check symbols);
//           only style 1 also reads Crockford's aliases O/o as 0 and I/i/L/l as 1
//   Base58  0: the Flickr alphabet "123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ"
//           any other: the Bitcoin alphabet "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"

#include <QByteArray>
#include <QString>

#include <optional>

namespace XVDataEncoding {

/// Option bits of xv_base64StringWithOptions(); they combine.
constexpr quint64 Base64URLSafe = 1;
constexpr quint64 Base64NoPadding = 2;

constexpr quint64 Base32TypeIdentifierStyle = 0;
constexpr quint64 Base32CrockfordStyle = 1;
constexpr quint64 Base58FlickrStyle = 0;
constexpr quint64 Base58BitcoinStyle = 1;

/// Base58 conversions are quadratic in the length, so they refuse longer input.
constexpr qsizetype Base58MaxDecodedTextLength = 8192; // UTF-16 units
constexpr qsizetype Base58MaxEncodedDataLength = 4096; // bytes

/// Base64 in either alphabet, padded or not. Characters outside both alphabets and "=" (line breaks,
/// spaces, anything else) are dropped first; nil when what is left is not Base64, such as a length of
/// 1 modulo 4 or "=" before the end.
std::optional<QByteArray> xv_dataWithBase64String(const QString &text);
/// Two hexadecimal digits (either case) per byte, first digit high; empty data for ""; nil for an odd
/// length or any other character, white space included.
std::optional<QByteArray> xv_dataWithHexString(const QString &text);
/// Base32 in the style's alphabet, either case; tab, line feed, carriage return, space and "-" are
/// skipped. Nil for non-ASCII text. Any other character outside the alphabet ("=" too) is skipped in
/// style 0 and gives nil in the others. Bits left over at the end are dropped; empty data for "".
std::optional<QByteArray> xv_dataWithBase32String(const QString &text, quint64 style);
/// Base58 in the style's alphabet; each leading "1" is a leading zero byte. Empty data for ""; nil for a
/// character outside the alphabet or text longer than Base58MaxDecodedTextLength.
std::optional<QByteArray> xv_dataWithBase58String(const QString &text, quint64 style);

/// Base64 without line breaks; Base64URLSafe swaps in "-" and "_", Base64NoPadding drops the "=".
QString xv_base64StringWithOptions(const QByteArray &data, quint64 options);
/// Standard alphabet with padding.
QString xv_base64String(const QByteArray &data);
/// URL-safe alphabet with padding.
QString xv_urlSafeBase64String(const QByteArray &data);
/// Standard alphabet without padding.
QString xv_trimmedBase64String(const QByteArray &data);
/// Lower-case hexadecimal, two digits per byte, high digit first; "" (not null) for empty data.
QString xv_hexString(const QByteArray &data);
/// Base32 in the style's alphabet, most significant bit first, without padding: ceil(8n / 5) characters
/// for n bytes, "" for empty data.
QString xv_base32EncodedStringWithStyle(const QByteArray &data, quint64 style);
/// Base58 in the style's alphabet, one "1" per leading zero byte; "" for empty data; null for data longer
/// than Base58MaxEncodedDataLength.
QString xv_base58EncodedStringWithStyle(const QByteArray &data, quint64 style);

/// The data as text: UTF-8, UTF-16 or UTF-32 by its byte-order mark, else UTF-8 when it is valid UTF-8,
/// else Windows-1252 when it holds no control characters other than tab, line feed, form feed and carriage
/// return. Null when none fits or the conversion would lose bytes; "" for empty data.
QString stringContents(const QByteArray &data);

/// Appends one byte of value 0.
void appendZeroByte(QByteArray &data);

} // namespace XVDataEncoding

namespace Transform {

/// The text decoded as Base32 style 0 and read as UTF-8; "" when that fails or the bytes are not UTF-8.
/// Null for a null string.
QString stringByDecodingBase32String(const QString &string);
/// The string's UTF-8 bytes in Base32 of the style; null for a null string or one with an unpaired
/// surrogate (no UTF-8 form).
QString stringByEncodingBase32StringWithStyle(const QString &string, quint64 style);

} // namespace Transform
