#include "XVKit/XVStringTransform.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using T = XVStringTransform;

TEST(XVStringTransform, KeyPathPrefixes)
{
    EXPECT_EQ(T::withDefaultsPrefix("key"), "defaults.key");
    EXPECT_EQ(T::withValuesPrefix("key"), "values.key");
}

TEST(XVStringTransform, UrlDecode)
{
    struct Case {
        QString text;
        QString expected; // null: the decoding fails
    };
    const Case cases[] = {
        {"a+b%20c", "a b c"},  {"%C3%BC%e2%80%a6", QStringLiteral("\u00fc\u2026")},
        {"%2B", "+"},          {QStringLiteral("\u00fc+"), QStringLiteral("\u00fc ")},
        {"%zz", QString()},    {"50%", QString()},
        {"%4", QString()},     {"%C3", QString()}, // a UTF-8 sequence cut short
        {"%FF%FE", QString()},                     // bytes that are never UTF-8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString decoded = T::urlDecode(c.text);
        EXPECT_EQ(decoded.isNull(), c.expected.isNull());
        EXPECT_EQ(decoded, c.expected);
    }
    EXPECT_FALSE(T::urlDecode("").isNull());
}

TEST(XVStringTransform, ParseQuery)
{
    EXPECT_EQ(T::parseQuery("a=1&b=2&a=3"), (QVariantMap{{"a", "3"}, {"b", "2"}}));
    EXPECT_EQ(T::parseQuery("q=a%20b+c&%6Eame=%C3%BC"),
              (QVariantMap{{"q", "a b+c"}, {"name", QStringLiteral("\u00fc")}}));
    EXPECT_EQ(T::parseQuery("x=1=2"), (QVariantMap{{"x", "1=2"}}));
    EXPECT_EQ(T::parseQuery(""), QVariantMap());
    EXPECT_EQ(T::parseQuery("a=b c"), QVariantMap());
    EXPECT_EQ(T::parseQuery("a=%zz"), QVariantMap());

    // A flag without "=" and one with an empty value both read as on; a missing one as off.
    const QVariantMap flags = T::parseQuery("flag&empty=&off=0");
    EXPECT_EQ(flags.value("flag"), QVariant(""));
    EXPECT_TRUE(T::queryBoolValue(flags.value("flag").toString()));
    EXPECT_TRUE(T::queryBoolValue(flags.value("empty").toString()));
    EXPECT_FALSE(T::queryBoolValue(flags.value("off").toString()));
    EXPECT_FALSE(T::queryBoolValue(flags.value("missing").toString()));
}

TEST(XVStringTransform, QueryBoolValue)
{
    EXPECT_TRUE(T::queryBoolValue(""));
    EXPECT_TRUE(T::queryBoolValue("1"));
    EXPECT_FALSE(T::queryBoolValue("0"));
    EXPECT_FALSE(T::queryBoolValue("true"));
    EXPECT_FALSE(T::queryBoolValue("11"));
    EXPECT_FALSE(T::queryBoolValue(QString()));
}

TEST(XVStringTransform, Prefixes)
{
    EXPECT_EQ(T::removePrefix("prefix.rest", "prefix."), "rest");
    EXPECT_EQ(T::removePrefix("prefix.", "prefix."), "");
    EXPECT_FALSE(T::removePrefix("prefix.", "prefix.").isNull());
    EXPECT_TRUE(T::removePrefix("other", "prefix.").isNull());
    EXPECT_TRUE(T::removePrefix("pre", "prefix.").isNull());
    EXPECT_EQ(T::stringByRemovingPrefix("prefix.rest", "prefix."), "rest");
    EXPECT_EQ(T::stringByRemovingPrefix("other", "prefix."), "other");
}

TEST(XVStringTransform, ReplacingAndRemovingCharactersInSet)
{
    const XVCharacterSet dashes = XVCharacterSet::fromCharacters("-_");
    EXPECT_EQ(T::stringByReplacingCharactersInSet("a-b_c--", dashes, "+"), "a+b+c++");
    EXPECT_EQ(T::stringByReplacingCharactersInSet("a-b", dashes, "<->"), "a<->b");
    EXPECT_EQ(T::stringByRemovingCharactersInSet("a-b_c", dashes), "abc");
    EXPECT_EQ(T::stringByRemovingCharactersInSet(QStringLiteral("a\r\nb\u2029c"), XVCharacterSet::newlines()),
              "abc");
    // Membership is per UTF-16 unit: both halves of a surrogate pair are visited.
    const XVCharacterSet emoji = XVCharacterSet::fromCharacters(QStringLiteral("\U0001F600"));
    EXPECT_EQ(T::stringByReplacingCharactersInSet(QStringLiteral("x\U0001F600y"), emoji, "."), "x..y");
}

TEST(XVStringTransform, LinesKeepEmptyOnes)
{
    EXPECT_EQ(T::lines(QStringLiteral("a\r\nb\u2028c\n")), QStringList({"a", "", "b", "c", ""}));
    EXPECT_EQ(T::lines("single"), QStringList({"single"}));
    EXPECT_EQ(T::lines(QStringLiteral("\u0085")), QStringList({"", ""}));
}

TEST(XVStringTransform, Trimming)
{
    EXPECT_EQ(T::stringByTrimmingWhitespace(QStringLiteral("\t\u00a0 x y \u3000")), "x y");
    // Newlines are not white space on their own.
    EXPECT_EQ(T::stringByTrimmingWhitespace("\n x \n"), "\n x \n");
    EXPECT_EQ(T::stringByTrimmingWhitespaceAndNewlines(QStringLiteral("\n\u2028 x \r\n")), "x");
    EXPECT_EQ(T::stringByTrimmingWhitespaceAndNewlines(" \n "), "");
    // A zero-width space is a format character, not a space separator.
    EXPECT_EQ(T::stringByTrimmingWhitespace(QStringLiteral("\u200bx")), QStringLiteral("\u200bx"));
}

TEST(XVStringTransform, CharacterCountCountsGraphemeClusters)
{
    struct Case {
        QString text;
        qsizetype expected;
    };
    const Case cases[] = {
        {"abc", 3},
        {"", 0},
        {QStringLiteral("e\u0301"), 1},              // letter and combining acute
        {QStringLiteral("\u00e9t\u00e9"), 3},        // precomposed, below U+0300
        {QStringLiteral("\U0001F1E9\U0001F1EA"), 1}, // flag from two regional indicators
        {QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), 2},
        {QStringLiteral("\U0001F44D\U0001F3FD"), 1},                       // thumbs up with a skin tone
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1}, // family joined by ZWJ
        {QStringLiteral("a\U0001F600"), 2},
        {QStringLiteral("\u1100\u1161\u11A8"), 1}, // Hangul syllable from jamo
        {QStringLiteral("\u0928\u093F"), 1},       // Devanagari consonant and vowel sign
        // CR LF is one character in both branches.
        {"a\r\nb", 3},
        {QStringLiteral("\r\n\u0301"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(T::characterCount(c.text), c.expected);
    }
}

TEST(XVStringTransform, StringIsChineseOrJapanese)
{
    const QString latin22 = QString(22, u'a');
    struct Case {
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("caf\u00e9"), false},
        {QString(200, u'x') + QStringLiteral("\u6f22"), false},
        {QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"), true},
        {QStringLiteral("\u4e2d\u6587"), true},
        // 25 units need more than two: 2 is not greater than 25 / 10.
        {latin22 + QStringLiteral("\u4e00\u4e00\u4e00"), true},
        {latin22 + QStringLiteral("a\u4e00\u4e00"), false},
        // An extension B ideograph is one code point in two units.
        {QStringLiteral("\U00020000"), true},
        {QStringLiteral("\u3400") + QString(10, u'a'), false},
        {QStringLiteral("\uff21\uff22\uff23"), true},  // full-width letters
        {QStringLiteral("\ud55c\uad6d\uc5b4"), false}, // Hangul is above U+3040 but not in the ranges
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(T::stringIsChineseOrJapanese(c.text), c.expected);
    }
}

TEST(XVStringTransform, WordCount)
{
    EXPECT_EQ(T::wordCount("  hello   world \n", false), 2);
    EXPECT_EQ(T::wordCount("  hello   world \n", true), 10);
    EXPECT_EQ(T::wordCount(QStringLiteral("a\u00a0b\u2028c\td"), false), 4);
    EXPECT_EQ(T::wordCount("", false), 0);
    EXPECT_EQ(T::wordCount(" \n ", true), 0);
    const QString japanese = QStringLiteral("\u65e5\u672c\u8a9e \u30c6\u30ad\u30b9\u30c8");
    EXPECT_EQ(T::wordCount(japanese, T::stringIsChineseOrJapanese(japanese)), 7);
}

TEST(XVStringTransform, HexValues)
{
    struct Case {
        QString text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"ff", 255},
        {"0xFF", 255},
        {"0XfF", 255},
        {QStringLiteral(" \t\u00a01a"), 26},
        {"10zz", 16},
        {"zz", 0},
        {"", 0},
        {"0x", 0},
        {"ffffffff", 0xFFFFFFFF},
        {"1ffffffff", 0xFFFFFFFF},
        {"-1", 0},
        {"\n1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(T::hexIntegerValue(c.text), c.expected);
    }
    EXPECT_DOUBLE_EQ(T::hexColorValue("ff"), 1.0);
    EXPECT_DOUBLE_EQ(T::hexColorValue("80"), 128 / 255.0);
}

TEST(XVStringTransform, URLValueNeedsOneLinkCoveringTheTrimmedText)
{
    EXPECT_EQ(T::URLValue("  https://example.com/a?b=1  \n"), QUrl("https://example.com/a?b=1"));
    EXPECT_EQ(T::URLValue("example.com/path"), QUrl("http://example.com/path"));
    EXPECT_EQ(T::URLValue("mailto:someone@example.org"), QUrl("mailto:someone@example.org"));
    EXPECT_FALSE(T::URLValue("https://example.com more").has_value());
    EXPECT_FALSE(T::URLValue("see https://example.com").has_value());
    EXPECT_FALSE(T::URLValue("https://example.com.").has_value());
    EXPECT_FALSE(T::URLValue("hello").has_value());
    EXPECT_FALSE(T::URLValue(" \n ").has_value());
}

struct TimestampCase {
    const char *text;
    const char *expectedUtc; // ISO form with milliseconds in UTC, or nullptr for no date
};

const TimestampCase kTimestampCases[] = {
    {"2024-05-01T12:30:00Z", "2024-05-01T12:30:00.000Z"},
    {"2024-05-01T12:30:00.250z", "2024-05-01T12:30:00.250Z"},
    {"2024-05-01t12:30:00.5Z", "2024-05-01T12:30:00.500Z"},
    {"2024-05-01T12:30:00.123456Z", "2024-05-01T12:30:00.123Z"},
    {"2024-05-01T12:30:00", "2024-05-01T12:30:00.000Z"},
    {"2024-05-01T12:30:00+02:00", "2024-05-01T10:30:00.000Z"},
    {"2024-05-01T12:30:00-0130", "2024-05-01T14:00:00.000Z"},
    {"2024-12-31T23:30:00.750-01:00", "2025-01-01T00:30:00.750Z"},
    {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
    {"2023-02-29T00:00:00Z", nullptr},
    {"2024-13-01T00:00:00Z", nullptr},
    {"2024-05-01T24:00:00Z", nullptr},
    {"2024-05-01 12:30:00Z", nullptr},
    {"2024-05-01T12:30:00.Z", nullptr},
    {"2024-05-01T12:30:00.123", nullptr}, // fractional seconds need an offset
    {"2024-05-01T12:30:00+25:00", nullptr},
    {"2024-05-01T12:30:00Z trailing", nullptr},
    {"2024-05-01", nullptr},
    {"", nullptr},
};

void checkTimestamp(const TimestampCase &c)
{
    const auto date = T::RFC3339DateValue(QString::fromLatin1(c.text));
    ASSERT_EQ(date.has_value(), c.expectedUtc != nullptr);
    if (date) {
        EXPECT_EQ(date->timeSpec(), Qt::UTC);
        EXPECT_EQ(date->toString(Qt::ISODateWithMs).toStdString(), c.expectedUtc);
    }
}

TEST(XVStringTransform, RFC3339DateValue)
{
    for (const TimestampCase &c : kTimestampCases) {
        SCOPED_TRACE(c.text);
        checkTimestamp(c);
    }
}

TEST(XVStringTransform, RFC3339DateValueFromSeveralThreads)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread walks the table from its own starting point, so that the shapes tried at the
                // same moment differ between threads.
                const TimestampCase &c = kTimestampCases[size_t(t + round) % std::size(kTimestampCases)];
                const auto date = T::RFC3339DateValue(QString::fromLatin1(c.text));
                const bool right =
                    c.expectedUtc ? date && date->toString(Qt::ISODateWithMs) == QLatin1String(c.expectedUtc)
                                  : !date.has_value();
                if (!right)
                    ++failures[size_t(t)];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

TEST(XVStringTransform, FoldedStringFoldsCaseButKeepsAccentsApart)
{
    // Simple folding, one character for one: sharp s and ligatures keep their form.
    EXPECT_EQ(T::foldedString(QStringLiteral("STRA\u00dfE")), QStringLiteral("stra\u00dfe"));
    EXPECT_EQ(T::foldedString(QStringLiteral("\u00c9t\u00c9")), QStringLiteral("e\u0301te\u0301"));
    EXPECT_EQ(T::foldedString(QStringLiteral("\u03a3\u0391\u03a3")), QStringLiteral("\u03c3\u03b1\u03c3"));
    EXPECT_EQ(T::foldedString("MiXeD"), T::foldedString("mixed"));
    EXPECT_NE(T::foldedString(QStringLiteral("\u00e9")), T::foldedString("e"));
}

TEST(XVStringTransform, MenuStrings)
{
    const QFont menuFont = QApplication::font("QMenu");
    const XVAttributedString italic = T::italicMenuString("Item");
    const XVAttributedString bold = T::boldMenuString("Item");
    ASSERT_EQ(italic.runs().size(), 1);
    ASSERT_EQ(bold.runs().size(), 1);
    EXPECT_EQ(italic.string(), "Item");
    EXPECT_EQ(bold.string(), "Item");
    const QFont italicFont = italic.runs().first().format.font();
    const QFont boldFont = bold.runs().first().format.font();
    EXPECT_TRUE(italicFont.italic());
    EXPECT_FALSE(italicFont.bold());
    EXPECT_TRUE(boldFont.bold());
    EXPECT_FALSE(boldFont.italic());
    EXPECT_EQ(italicFont.family(), menuFont.family());
    EXPECT_EQ(boldFont.pointSizeF(), menuFont.pointSizeF());
}

} // namespace
