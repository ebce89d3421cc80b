/*
 * Turns byte buffers into printable text and back, and works out how a buffer reads as text.
 * Base64 and Base32 pass their bits through a small shift buffer, hexadecimal maps each byte to
 * two digits, and Base58 treats the input as one large number converted by long arithmetic.
 * Decoders build a local result and return it only once the whole input has been accepted.
 * Encoders pass their text through nonNull, so a null string from them means refusal while an
 * empty one is a valid result. The Transform functions chain the Base32 codec with UTF-8
 * conversion.
 */
#include "XVKit/XVDataEncoding.h"

#include <QStringConverter>
#include <QStringDecoder>

#include <array>
#include <vector>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// A digit's value is its position in the alphabet, so reordering a string changes every encoding
// made with it: "A" is 34 in the Flickr alphabet but 9 in the Bitcoin one.
constexpr char kBase32TypeIdentifierAlphabet[] = "abcdefghkmnpqrstuvwxyz0123456789";
constexpr char kBase32CrockfordAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr char kBase58FlickrAlphabet[] = "123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr char kBase58BitcoinAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr int kBase32BitsPerDigit = 5;
constexpr int kBitsPerByte = 8;
constexpr int kBase58Radix = 58;
constexpr int kAsciiLimit = 0x80;
constexpr qsizetype kBase64QuartetLength = 4;

// Windows-1252 at 0x80-0x9F; 0 where the code page leaves the byte undefined.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const QString kEmptyString = QStringLiteral("");

// Keeps "empty" and "failed" apart for callers that test isNull.
QString nonNull(QString text)
{
    return text.isNull() ? kEmptyString : text;
}

// Takes the full UTF-16 unit, so a non-ASCII character cannot be narrowed into a digit; -1 marks
// anything that is not one.
int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The Latin-1 bytes of the text, or nil when a character is not ASCII.
std::optional<QByteArray> asciiBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // Must come before the narrowing below, which would turn U+0141 into "A" (0x41). Base58
        // decoding also relies on this limit to index a table of 128 entries.
        if (c.unicode() >= kAsciiLimit)
            return std::nullopt;
        bytes.append(static_cast<char>(c.unicode()));
    }
    return bytes;
}

bool isBase64Character(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '-' || c == '_' || c == '=';
}

// Knows the standard alphabet only, because the caller has already rewritten "-" and "_". "="
// yields -1, which is how padding in the middle of the text gets rejected.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict RFC 4648 decoding of padded text in the standard alphabet.
std::optional<QByteArray> decodePaddedBase64(const QByteArray &text)
{
    // Also catches text whose length was 1 modulo 4, which the caller leaves unpadded.
    if (text.size() % kBase64QuartetLength != 0)
        return std::nullopt;
    qsizetype padding = 0;
    while (padding < text.size() && text.at(text.size() - 1 - padding) == '=')
        ++padding;
    if (padding > 2)
        return std::nullopt;
    const qsizetype digits = text.size() - padding;
    QByteArray result;
    result.reserve(digits * 3 / 4);
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < digits; ++i) {
        const int value = base64Value(text.at(i));
        if (value < 0)
            return std::nullopt; // "=" before the end
        // Old bits are never cleared; they shift out of the top or are masked off below. At most 6
        // bits are pending before a digit is added, so each digit completes at most one byte.
        // "QUI=" gives 16, 20, 8, that is 010000 010100 001000: bytes 0x41 and 0x42, with the last
        // 2 bits dropped.
        buffer = (buffer << 6) | static_cast<quint32>(value);
        bits += 6;
        if (bits >= kBitsPerByte) {
            bits -= kBitsPerByte;
            result.append(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return result;
}

const char *base32Alphabet(quint64 style)
{
    return style == XVDataEncoding::Base32TypeIdentifierStyle ? kBase32TypeIdentifierAlphabet
                                                              : kBase32CrockfordAlphabet;
}

const char *base58Alphabet(quint64 style)
{
    return style == XVDataEncoding::Base58FlickrStyle ? kBase58FlickrAlphabet : kBase58BitcoinAlphabet;
}

constexpr qint8 kInvalidDigit = -1;

// Reverse lookup from byte to digit value, with 256 entries so that any unsigned char is a valid
// index.
std::array<qint8, 256> base32DecodingTable(quint64 style)
{
    std::array<qint8, 256> table;
    table.fill(kInvalidDigit);
    const char *alphabet = base32Alphabet(style);
    for (int i = 0; i < 32; ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        table[c] = static_cast<qint8>(i);
        if (c >= 'a' && c <= 'z')
            table[c - 'a' + 'A'] = static_cast<qint8>(i);
    }
    // Runs after the loop because the aliases copy the entries of "0" and "1", which the loop
    // fills in.
    if (style == XVDataEncoding::Base32CrockfordStyle) {
        for (const unsigned char alias : {'O', 'o'})
            table[alias] = table['0'];
        for (const unsigned char alias : {'I', 'i', 'L', 'l'})
            table[alias] = table['1'];
    }
    return table;
}

// Tested before the table lookup, so grouped or wrapped text such as "ab-cd" passes even in the
// styles that reject unknown characters.
bool isBase32Separator(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '-';
}

// A high surrogate followed by a low one is stepped over as a pair; any surrogate met outside such
// a pair is unpaired. toUtf8 would replace it with another character, and the encoded text would
// no longer decode to the original.
bool hasUnpairedSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// Null when the bytes are not valid UTF-8.
QString strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    // The explicit QString type matters: the decoder returns a lazy object and converts only on
    // assignment, so with auto the hasError call below would run before any decoding.
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : nonNull(text);
}

QString windows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const bool allowedControl = b == '\t' || b == '\n' || b == '\f' || b == '\r';
        // Other control bytes suggest binary data, so the whole buffer is refused with a null
        // string.
        if (b < 0x20 && !allowedControl)
            return {};
        // Only this range differs from Unicode; other bytes equal their code points. Byte 0x93
        // reads entry 19, U+201C, while 0x81 reads a 0 entry and is refused.
        if (b >= 0x80 && b < 0xa0) {
            const char16_t mapped = kWindows1252High[b - 0x80];
            if (mapped == 0)
                return {};
            text.append(QChar(mapped));
        } else {
            text.append(QChar(static_cast<char16_t>(b)));
        }
    }
    return text;
}

} // namespace

namespace XVDataEncoding {

std::optional<QByteArray> xv_dataWithBase64String(const QString &text)
{
    QByteArray cleaned;
    cleaned.reserve(text.size() + 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isBase64Character(u))
            continue;
        cleaned.append(u == '-' ? '+' : u == '_' ? '/' : static_cast<char>(u));
    }
    // Any "=" already present counts towards the length, so "QQ", "QQ=" and "QQ==" all reach the
    // decoder as "QQ==". A remainder of 1 cannot be completed and is left for the decoder to
    // reject.
    switch (cleaned.size() % kBase64QuartetLength) {
    case 2:
        cleaned.append("==");
        break;
    case 3:
        cleaned.append('=');
        break;
    default:
        break;
    }
    return decodePaddedBase64(cleaned);
}

std::optional<QByteArray> xv_dataWithHexString(const QString &text)
{
    // An even length also guarantees that the second digit of each pair exists in the loop.
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray result("");
    result.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text.at(i).unicode());
        const int low = hexValue(text.at(i + 1).unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        result.append(static_cast<char>(high * 16 + low));
    }
    return result;
}

std::optional<QByteArray> xv_dataWithBase32String(const QString &text, quint64 style)
{
    const std::optional<QByteArray> ascii = asciiBytes(text);
    if (!ascii)
        return std::nullopt;
    const std::array<qint8, 256> table = base32DecodingTable(style);
    QByteArray result("");
    result.reserve(ascii->size() * kBase32BitsPerDigit / kBitsPerByte);
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : *ascii) {
        if (isBase32Separator(c))
            continue;
        const qint8 value = table[static_cast<unsigned char>(c)];
        if (value == kInvalidDigit) {
            // Style 0 ignores stray characters; the other styles fail the whole text.
            if (style == Base32TypeIdentifierStyle)
                continue;
            return std::nullopt;
        }
        // At most 7 bits are pending before the 5 new ones, so one byte at most is completed per
        // digit. Crockford "84" is 01000 00100: byte 0x41, and the 2 remaining bits are dropped.
        buffer = (buffer << kBase32BitsPerDigit) | static_cast<quint32>(value);
        bits += kBase32BitsPerDigit;
        if (bits >= kBitsPerByte) {
            bits -= kBitsPerByte;
            result.append(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return result;
}

std::optional<QByteArray> xv_dataWithBase58String(const QString &text, quint64 style)
{
    if (text.size() > Base58MaxDecodedTextLength)
        return std::nullopt;
    const std::optional<QByteArray> ascii = asciiBytes(text);
    if (!ascii)
        return std::nullopt;
    const char *alphabet = base58Alphabet(style);
    std::array<qint8, 128> digitValues;
    digitValues.fill(kInvalidDigit);
    for (int i = 0; i < kBase58Radix; ++i)
        digitValues[static_cast<unsigned char>(alphabet[i])] = static_cast<qint8>(i);

    // Leading zero digits add nothing to the number, so they are counted here and restored as zero
    // bytes at the end.
    qsizetype leadingZeros = 0;
    while (leadingZeros < ascii->size() && ascii->at(leadingZeros) == alphabet[0])
        ++leadingZeros;

    std::vector<quint8> number; // little-endian
    for (const char c : *ascii) {
        const qint8 digit = digitValues[static_cast<unsigned char>(c)];
        if (digit == kInvalidDigit)
            return std::nullopt;
        // Multiplies the number by 58 and adds the digit. The carry between bytes stays at 57 or
        // below, as (255 × 58 + 57) / 256 rounds down to 57. Bitcoin "5R" has digits 4 and 24: 4 ×
        // 58 + 24 = 256 stores byte 0 and carries 1, giving 01 00 once reversed.
        quint32 carry = static_cast<quint32>(digit);
        for (quint8 &byte : number) {
            carry += static_cast<quint32>(byte) * kBase58Radix;
            byte = static_cast<quint8>(carry & 0xff);
            carry >>= kBitsPerByte;
        }
        for (; carry > 0; carry >>= kBitsPerByte)
            number.push_back(static_cast<quint8>(carry & 0xff));
    }

    QByteArray result(leadingZeros, '\0');
    result.reserve(leadingZeros + static_cast<qsizetype>(number.size()));
    for (auto it = number.rbegin(); it != number.rend(); ++it)
        result.append(static_cast<char>(*it));
    return result;
}

QString xv_base64StringWithOptions(const QByteArray &data, quint64 options)
{
    // The option bits are translated one by one because their values are independent of Qt's;
    // unknown bits are ignored.
    QByteArray::Base64Options qtOptions = QByteArray::Base64Encoding;
    if (options & Base64URLSafe)
        qtOptions |= QByteArray::Base64UrlEncoding;
    if (options & Base64NoPadding)
        qtOptions |= QByteArray::OmitTrailingEquals;
    return nonNull(QString::fromLatin1(data.toBase64(qtOptions)));
}

QString xv_base64String(const QByteArray &data)
{
    return xv_base64StringWithOptions(data, 0);
}

QString xv_urlSafeBase64String(const QByteArray &data)
{
    return xv_base64StringWithOptions(data, Base64URLSafe);
}

QString xv_trimmedBase64String(const QByteArray &data)
{
    return xv_base64StringWithOptions(data, Base64NoPadding);
}

QString xv_hexString(const QByteArray &data)
{
    QString text(data.size() * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : data) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and index outside the
        // digit string.
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QLatin1Char(kHexDigits[b >> 4]);
        *out++ = QLatin1Char(kHexDigits[b & 0x0f]);
    }
    return nonNull(text);
}

QString xv_base32EncodedStringWithStyle(const QByteArray &data, quint64 style)
{
    const char *alphabet = base32Alphabet(style);
    QString text;
    text.reserve((data.size() * kBitsPerByte + kBase32BitsPerDigit - 1) / kBase32BitsPerDigit);
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : data) {
        buffer = (buffer << kBitsPerByte) | static_cast<unsigned char>(byte);
        bits += kBitsPerByte;
        // Up to 4 bits wait from the previous byte, so one byte can yield two digits.
        while (bits >= kBase32BitsPerDigit) {
            bits -= kBase32BitsPerDigit;
            text.append(QLatin1Char(alphabet[(buffer >> bits) & 0x1f]));
        }
    }
    // Fills the last digit with zero bits on the right. Byte 0x41 gives 01000, then 001 becomes
    // 00100: "84" in Crockford's alphabet.
    if (bits > 0)
        text.append(QLatin1Char(alphabet[(buffer << (kBase32BitsPerDigit - bits)) & 0x1f]));
    return nonNull(text);
}

QString xv_base58EncodedStringWithStyle(const QByteArray &data, quint64 style)
{
    if (data.size() > Base58MaxEncodedDataLength)
        return {};
    const char *alphabet = base58Alphabet(style);
    qsizetype leadingZeros = 0;
    while (leadingZeros < data.size() && data.at(leadingZeros) == '\0')
        ++leadingZeros;

    // log(256) / log(58) is below 1.38 digits per byte.
    const qsizetype remaining = data.size() - leadingZeros;
    // Rounded up by the extra digit, so the carry cannot run off the front: one byte gets 138 /
    // 100 + 1 = 2 digits, enough for 255 = 4 × 58 + 23.
    std::vector<quint8> digits(static_cast<size_t>(remaining * 138 / 100 + 1), 0); // most significant first
    size_t used = 0; // digits in use, at the end of the array
    for (qsizetype i = leadingZeros; i < data.size(); ++i) {
        quint32 carry = static_cast<unsigned char>(data.at(i));
        size_t j = 0;
        // Multiplies the number by 256 and adds the next byte, from the least significant digit
        // up. It must go on past a zero carry until all digits in use are scaled. For 01 00 the
        // digit 1 becomes 256, stored as 24 with carry 4, which gives "5R" in the Bitcoin
        // alphabet.
        for (auto it = digits.rbegin(); (carry != 0 || j < used) && it != digits.rend(); ++it, ++j) {
            carry += static_cast<quint32>(*it) << kBitsPerByte;
            *it = static_cast<quint8>(carry % kBase58Radix);
            carry /= kBase58Radix;
        }
        used = j;
    }

    // Data made only of zero bytes leaves no digits in use, so the text is just the leading zero
    // characters.
    auto first = digits.end() - static_cast<std::ptrdiff_t>(used);
    while (first != digits.end() && *first == 0)
        ++first;
    QString text;
    text.reserve(leadingZeros + (digits.end() - first));
    text.fill(QLatin1Char(alphabet[0]), leadingZeros);
    for (auto it = first; it != digits.end(); ++it)
        text.append(QLatin1Char(alphabet[*it]));
    return nonNull(text);
}

QString stringContents(const QByteArray &data)
{
    if (data.isEmpty())
        return kEmptyString;
    // A byte-order mark settles the encoding: if decoding then fails, the result is null and no
    // other encoding is tried.
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*marked);
        const QString text = decoder(data);
        return decoder.hasError() ? QString() : nonNull(text);
    }
    // Tried before Windows-1252, which accepts most multi-byte UTF-8 as well: C3 A9 would read as
    // two characters instead of "é".
    const QString utf8 = strictUtf8(data);
    if (!utf8.isNull())
        return utf8;
    return windows1252(data);
}

void appendZeroByte(QByteArray &data)
{
    data.append('\0');
}

} // namespace XVDataEncoding

namespace Transform {

QString stringByDecodingBase32String(const QString &string)
{
    if (string.isNull())
        return {};
    const std::optional<QByteArray> bytes =
        XVDataEncoding::xv_dataWithBase32String(string, XVDataEncoding::Base32TypeIdentifierStyle);
    // Style 0 skips unknown characters, so only non-ASCII text ends up here.
    if (!bytes)
        return kEmptyString;
    return nonNull(strictUtf8(*bytes));
}

QString stringByEncodingBase32StringWithStyle(const QString &string, quint64 style)
{
    if (string.isNull() || hasUnpairedSurrogate(string))
        return {};
    return XVDataEncoding::xv_base32EncodedStringWithStyle(string.toUtf8(), style);
}

} // namespace Transform
