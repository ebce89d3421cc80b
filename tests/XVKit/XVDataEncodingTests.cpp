#include "XVKit/XVDataEncoding.h"

#include <gtest/gtest.h>

#include <random>

using namespace XVDataEncoding;

namespace {

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

QByteArray randomBytes(std::mt19937 &random, qsizetype size)
{
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray data(size, '\0');
    for (char &b : data)
        b = static_cast<char>(byte(random));
    return data;
}

// ---- Base64 ----

struct Base64Vector {
    QByteArray data;
    QString standard;
};

// RFC 4648 section 10, plus bytes that use "+" and "/".
const std::vector<Base64Vector> kBase64Vectors = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {hex("fbffbf"), "+/+/"},
    {hex("fbef"), "++8="},
    {hex("ff"), "/w=="},
};

QString urlSafe(QString text)
{
    return text.replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_'));
}

QString unpadded(QString text)
{
    return text.remove(QLatin1Char('='));
}

TEST(XVDataEncodingBase64Test, EncodesAndDecodesTheVectorsInEveryOption)
{
    for (const Base64Vector &v : kBase64Vectors) {
        SCOPED_TRACE(v.standard.toStdString());
        EXPECT_EQ(xv_base64String(v.data), v.standard);
        EXPECT_FALSE(xv_base64String(v.data).isNull());
        EXPECT_EQ(xv_urlSafeBase64String(v.data), urlSafe(v.standard));
        EXPECT_EQ(xv_trimmedBase64String(v.data), unpadded(v.standard));
        EXPECT_EQ(xv_base64StringWithOptions(v.data, Base64URLSafe | Base64NoPadding),
                  unpadded(urlSafe(v.standard)));

        for (const QString &text :
             {v.standard, urlSafe(v.standard), unpadded(v.standard), unpadded(urlSafe(v.standard))}) {
            SCOPED_TRACE(text.toStdString());
            const std::optional<QByteArray> decoded = xv_dataWithBase64String(text);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, v.data);
        }
    }
}

TEST(XVDataEncodingBase64Test, DecodingDropsStrayCharactersButNotBrokenText)
{
    EXPECT_EQ(xv_dataWithBase64String(QStringLiteral("Zm9v\nYmFy\r\n")), QByteArray("foobar"));
    EXPECT_EQ(xv_dataWithBase64String(QStringLiteral(" Zm 9v.Y*m\u00e9Fy ")), QByteArray("foobar"));
    // Three characters get one "=" appended, so half-padded text still reads.
    EXPECT_EQ(xv_dataWithBase64String(QStringLiteral("Zg=")), QByteArray("f"));
    const std::optional<QByteArray> empty = xv_dataWithBase64String(QStringLiteral(" \n"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    for (const char *broken : {"Zm9vY", "Z", "Z===", "Zg==Zg==", "Zm=v", "="}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(xv_dataWithBase64String(QString::fromLatin1(broken)).has_value());
    }
}

// ---- Hexadecimal ----

TEST(XVDataEncodingHexTest, DecodesEitherCaseAndRejectsEverythingElse)
{
    EXPECT_EQ(xv_dataWithHexString(QStringLiteral("aB0f")), hex("ab0f"));
    EXPECT_EQ(xv_dataWithHexString(QStringLiteral("666F6F626172")),
              QByteArray("foobar")); // RFC 4648 section 10
    const std::optional<QByteArray> empty = xv_dataWithHexString(QStringLiteral(""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    for (const char *bad : {"abc", "0g", "g0", "a b ", "ab\n", "0x12"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(xv_dataWithHexString(QString::fromLatin1(bad)).has_value());
    }
    EXPECT_FALSE(xv_dataWithHexString(QStringLiteral("\u0661\u0662")).has_value()); // Arabic-Indic digits
}

TEST(XVDataEncodingHexTest, EncodesInLowerCase)
{
    EXPECT_EQ(xv_hexString(hex("ab0fff00")), QStringLiteral("ab0fff00"));
    EXPECT_EQ(xv_hexString(QByteArray()), QStringLiteral(""));
    EXPECT_FALSE(xv_hexString(QByteArray()).isNull());
}

// ---- Base32 ----

// The RFC 4648 Base32 vectors, carried into an alphabet digit by digit and without padding.
QString translateRfcBase32(const char *rfc, const char *alphabet)
{
    static const QByteArray kRfcAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString text;
    for (const char *p = rfc; *p && *p != '='; ++p)
        text.append(QLatin1Char(alphabet[kRfcAlphabet.indexOf(*p)]));
    return text;
}

TEST(XVDataEncodingBase32Test, EncodesAndDecodesTheVectorsInBothAlphabets)
{
    const std::vector<std::pair<QByteArray, const char *>> rfcVectors = {
        {"", ""},
        {"f", "MY======"},
        {"fo", "MZXQ===="},
        {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI======"},
    };
    const std::vector<std::pair<quint64, const char *>> styles = {
        {0, "abcdefghkmnpqrstuvwxyz0123456789"},
        {1, "0123456789abcdefghjkmnpqrstvwxyz"},
        {7, "0123456789abcdefghjkmnpqrstvwxyz"},
    };
    for (const auto &[style, alphabet] : styles) {
        for (const auto &[data, rfc] : rfcVectors) {
            const QString expected = translateRfcBase32(rfc, alphabet);
            SCOPED_TRACE(QStringLiteral("style %1: %2").arg(style).arg(expected).toStdString());
            EXPECT_EQ(xv_base32EncodedStringWithStyle(data, style), expected);
            EXPECT_FALSE(xv_base32EncodedStringWithStyle(data, style).isNull());
            EXPECT_EQ(xv_dataWithBase32String(expected, style), data);
            EXPECT_EQ(xv_dataWithBase32String(expected.toUpper(), style), data);
        }
    }
    EXPECT_EQ(xv_base32EncodedStringWithStyle("x", 0).size(), 2);
    EXPECT_EQ(xv_base32EncodedStringWithStyle("12345", 1).size(), 8);
}

TEST(XVDataEncodingBase32Test, StrayCharactersAreSkippedOnlyInStyleZero)
{
    const QByteArray foob = "foob";
    const QString style0 = xv_base32EncodedStringWithStyle(foob, 0);
    const QString style1 = xv_base32EncodedStringWithStyle(foob, 1);

    // Separators are skipped in every style.
    EXPECT_EQ(xv_dataWithBase32String(
                  QStringLiteral(" \t") + style0.left(3) + QStringLiteral("-\r\n") + style0.mid(3), 0),
              foob);
    EXPECT_EQ(xv_dataWithBase32String(style1.left(2) + QStringLiteral(" - ") + style1.mid(2), 1), foob);

    // Style 0 skips anything else outside its alphabet ("o", "=", "!"); the others fail on it.
    EXPECT_EQ(xv_dataWithBase32String(QStringLiteral("o") + style0 + QStringLiteral("O=!"), 0), foob);
    EXPECT_FALSE(xv_dataWithBase32String(style1 + QStringLiteral("="), 1).has_value());
    EXPECT_FALSE(xv_dataWithBase32String(QStringLiteral("u"), 1).has_value()); // not in Crockford's alphabet
    EXPECT_FALSE(xv_dataWithBase32String(QStringLiteral("u"), 2).has_value());

    // Non-ASCII text fails in every style.
    for (const quint64 style : {0, 1, 2}) {
        SCOPED_TRACE(style);
        EXPECT_FALSE(xv_dataWithBase32String(style0 + QStringLiteral("\u00e9"), style).has_value());
    }
}

TEST(XVDataEncodingBase32Test, OnlyStyleOneReadsCrockfordAliases)
{
    const std::optional<QByteArray> digits = xv_dataWithBase32String(QStringLiteral("0101"), 1);
    ASSERT_TRUE(digits);
    for (const char *aliased : {"OLoI", "oiOl", "O1o1"}) {
        SCOPED_TRACE(aliased);
        EXPECT_EQ(xv_dataWithBase32String(QString::fromLatin1(aliased), 1), digits);
        EXPECT_FALSE(xv_dataWithBase32String(QString::fromLatin1(aliased), 2).has_value());
    }
}

TEST(XVDataEncodingBase32Test, RoundTripsRandomData)
{
    std::mt19937 random(7);
    for (qsizetype size = 0; size <= 40; ++size) {
        const QByteArray data = randomBytes(random, size);
        for (const quint64 style : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("size %1 style %2").arg(size).arg(style).toStdString());
            const QString text = xv_base32EncodedStringWithStyle(data, style);
            EXPECT_EQ(text.size(), (size * 8 + 4) / 5);
            EXPECT_EQ(xv_dataWithBase32String(text, style), data);
        }
    }
}

TEST(XVDataEncodingBase32Test, StringTransformsGoThroughUTF8)
{
    const QString text = QStringLiteral("h\u00e9llo \U0001F600");
    const QString encoded = Transform::stringByEncodingBase32StringWithStyle(text, 0);
    EXPECT_EQ(encoded, xv_base32EncodedStringWithStyle(text.toUtf8(), 0));
    EXPECT_EQ(Transform::stringByDecodingBase32String(encoded), text);

    const QString notUtf8 = xv_base32EncodedStringWithStyle(hex("ff fe c3"), 0);
    EXPECT_EQ(Transform::stringByDecodingBase32String(notUtf8), QStringLiteral(""));
    EXPECT_FALSE(Transform::stringByDecodingBase32String(notUtf8).isNull());
    EXPECT_EQ(Transform::stringByDecodingBase32String(QStringLiteral("\u00e9")), QStringLiteral(""));

    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_TRUE(Transform::stringByEncodingBase32StringWithStyle(loneSurrogate, 0).isNull());
    EXPECT_TRUE(Transform::stringByEncodingBase32StringWithStyle(QString(), 0).isNull());
}

// ---- Base58 ----

TEST(XVDataEncodingBase58Test, EncodesAndDecodesTheVectorsInBothAlphabets)
{
    struct Vector {
        const char *hexData;
        const char *bitcoin;
        const char *flickr;
    };
    // The Bitcoin vectors are the widely published ones; both columns agree with a big-integer reference.
    const std::vector<Vector> vectors = {
        {"", "", ""},
        {"61", "2g", "2F"},
        {"626262", "a3gV", "z3Fu"},
        {"636363", "aPEr", "zoeR"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2",
         "2BfUPJGMeSrM59QhwSTLj2EEPkV2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L",
         "1nr17HzF9JiFshd1uwJVkceMyUp3Ride9k"},
        {"516b6fcd0f", "ABnLTmg", "abMksLF"},
        {"bf4f89001e670274dd", "3SEo3LWLoPntC", "3reN3kvkNoMTc"},
        {"572e4794", "3EFU7m", "3eft7L"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA", "eidm8CREwa6UYa"},
        {"10c8511e", "Rt5zm", "qT5ZL"},
        {"00000000000000000000", "1111111111", "1111111111"},
        {"000001", "112", "112"},
    };
    for (const Vector &v : vectors) {
        SCOPED_TRACE(v.bitcoin);
        const QByteArray data = hex(v.hexData);
        EXPECT_EQ(xv_base58EncodedStringWithStyle(data, 1), QString::fromLatin1(v.bitcoin));
        EXPECT_EQ(xv_base58EncodedStringWithStyle(data, 9), QString::fromLatin1(v.bitcoin));
        EXPECT_EQ(xv_base58EncodedStringWithStyle(data, 0), QString::fromLatin1(v.flickr));
        EXPECT_FALSE(xv_base58EncodedStringWithStyle(data, 0).isNull());
        EXPECT_EQ(xv_dataWithBase58String(QString::fromLatin1(v.bitcoin), 1), data);
        EXPECT_EQ(xv_dataWithBase58String(QString::fromLatin1(v.flickr), 0), data);
    }
}

TEST(XVDataEncodingBase58Test, RejectsCharactersOutsideTheAlphabet)
{
    for (const quint64 style : {0, 1}) {
        SCOPED_TRACE(style);
        for (const char *bad : {"0", "12O3", "I", "l", "2g ", "+", "2g\n"}) {
            SCOPED_TRACE(bad);
            EXPECT_FALSE(xv_dataWithBase58String(QString::fromLatin1(bad), style).has_value());
        }
        EXPECT_FALSE(xv_dataWithBase58String(QStringLiteral("2\u00e9"), style).has_value());
    }
}

TEST(XVDataEncodingBase58Test, LengthLimits)
{
    std::mt19937 random(3);
    const QByteArray largest = randomBytes(random, Base58MaxEncodedDataLength);
    const QString text = xv_base58EncodedStringWithStyle(largest, 1);
    ASSERT_FALSE(text.isNull());
    EXPECT_EQ(xv_dataWithBase58String(text, 1), largest);
    EXPECT_TRUE(xv_base58EncodedStringWithStyle(largest + '\x01', 1).isNull());

    const QString longest(Base58MaxDecodedTextLength, QLatin1Char('1'));
    EXPECT_EQ(xv_dataWithBase58String(longest, 1), QByteArray(Base58MaxDecodedTextLength, '\0'));
    EXPECT_FALSE(xv_dataWithBase58String(longest + QLatin1Char('1'), 1).has_value());
}

TEST(XVDataEncodingBase58Test, RoundTripsRandomDataWithLeadingZeros)
{
    std::mt19937 random(11);
    for (qsizetype size = 0; size <= 48; ++size) {
        for (const qsizetype zeros : {0, 1, 3}) {
            const QByteArray data = QByteArray(zeros, '\0') + randomBytes(random, size);
            for (const quint64 style : {0, 1}) {
                SCOPED_TRACE(QStringLiteral("size %1 zeros %2 style %3")
                                 .arg(size)
                                 .arg(zeros)
                                 .arg(style)
                                 .toStdString());
                EXPECT_EQ(xv_dataWithBase58String(xv_base58EncodedStringWithStyle(data, style), style), data);
            }
        }
    }
}

// ---- Text detection and small helpers ----

TEST(XVDataEncodingTextTest, StringContentsDetectsTheEncoding)
{
    struct Case {
        const char *name;
        QByteArray data;
        QString expected; // null: no encoding fits
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), QStringLiteral("")},
        {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac", QStringLiteral("caf\u00e9 \u20ac")},
        {"UTF-8 with mark",
         "\xef\xbb\xbf"
         "abc",
         QStringLiteral("abc")},
        {"UTF-16 little-endian with mark",
         QByteArray("\xff\xfe"
                    "a\0\xe9\0",
                    6),
         QStringLiteral("a\u00e9")},
        {"UTF-16 big-endian with mark", QByteArray("\xfe\xff\0a\0\xe9", 6), QStringLiteral("a\u00e9")},
        {"Windows-1252", "caf\xe9 \x80\n\ttab\r\n", QStringLiteral("caf\u00e9 \u20ac\n\ttab\r\n")},
        {"undefined Windows-1252 byte",
         "a\x81"
         "b",
         QString()},
        {"binary", QByteArray("\x00\x01\xfe\x80", 4), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = stringContents(c.data);
        EXPECT_EQ(text.isNull(), c.expected.isNull());
        EXPECT_EQ(text, c.expected);
    }
}

TEST(XVDataEncodingTextTest, AppendZeroByte)
{
    QByteArray data("ab");
    appendZeroByte(data);
    EXPECT_EQ(data, QByteArray("ab\0", 3));
}

} // namespace
