#include "XVKit/XVStringUtils.h"

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

TEST(XVTruncateString, CutsOnlyLongerTexts)
{
    struct Case {
        QString text;
        uint maxLength;
        QString suffix;
        QString expected;
    };
    const Case cases[] = {
        {"abcdef", 3, QString(), "abc" + kEllipsis},
        {"abcdef", 6, QString(), "abcdef"},
        {"abcdef", 7, QString(), "abcdef"},
        {"abcdef", 3, "...", "abc..."},
        {"abcdef", 3, "", "abc"},
        {"abcdef", 0, QString(), kEllipsis},
        // The cut would fall inside the surrogate pair of U+1F600: the pair goes whole.
        {QStringLiteral("a\U0001F600b"), 2, QString(), "a" + kEllipsis},
        {QStringLiteral("a\U0001F600b"), 3, QString(), QStringLiteral("a\U0001F600") + kEllipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.maxLength));
        EXPECT_EQ(XVTruncateString(c.text, c.maxLength, c.suffix), c.expected);
    }
    const QString fromNull = XVTruncateString(QString(), 3);
    EXPECT_TRUE(fromNull.isEmpty());
    EXPECT_FALSE(fromNull.isNull());
}

TEST(XVCollapseWhitespace, CollapsesEveryUnicodeWhitespaceRunWithoutTrimming)
{
    EXPECT_EQ(XVCollapseWhitespace(" a \t\n b  "), " a b ");
    // No-break space, ideographic space and line separator are white space to \s in Unicode mode.
    EXPECT_EQ(XVCollapseWhitespace(QStringLiteral("a\u00a0\u3000b\u2028c")), "a b c");
    EXPECT_EQ(XVCollapseWhitespace("abc"), "abc");
}

TEST(XVSingleLinePreview, ReplacesEachNewlineCharacterThenTruncates)
{
    EXPECT_EQ(XVSingleLinePreview("a\r\nb", 10), "a" + kEllipsis + kEllipsis + "b");
    EXPECT_EQ(XVSingleLinePreview(QStringLiteral("a\u2028b\u0085c\u000bd"), 10),
              "a" + kEllipsis + "b" + kEllipsis + "c" + kEllipsis + "d");
    EXPECT_EQ(XVSingleLinePreview("line1\nline2", 6), "line1" + kEllipsis + kEllipsis);
    EXPECT_EQ(XVSingleLinePreview(QString(), 6), "");
}

TEST(XVPercentEscape, EscapesIllegalAndExtraCharactersAsUtf8)
{
    EXPECT_EQ(XVPercentEscape(QStringLiteral("a b/\u00fc%#"), ""), "a%20b/%C3%BC%25%23");
    EXPECT_EQ(XVPercentEscape("-_.!~*'()", ""), "-_.!~*'()");
    EXPECT_EQ(XVPercentEscape(";/?:@&=+$,", ""), ";/?:@&=+$,");
    EXPECT_EQ(XVPercentEscape("a/b c", "/a"), "%61%2Fb%20c");
    EXPECT_EQ(XVPercentEscape(QStringLiteral("\U0001F600"), ""), "%F0%9F%98%80");
    EXPECT_EQ(XVPercentEscape("", ""), "");
    EXPECT_TRUE(XVPercentEscape(QString(), "").isNull());
}

TEST(XVPercentEscape, QueryValueKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(XVPercentEscapeQueryValue(";/?:@&=+$,"), "%3B%2F%3F%3A%40%26%3D%2B%24%2C");
    EXPECT_EQ(XVPercentEscapeQueryValue("Az09-_.!~*'()"), "Az09-_.!~*'()");
    EXPECT_EQ(XVPercentEscapeQueryValue("a b&c=d"), "a%20b%26c%3Dd");
    EXPECT_TRUE(XVPercentEscapeQueryValue(QString()).isNull());
}

TEST(XVCreateUUIDString, IsRandomUpperCaseVersion4)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    const QString a = XVCreateUUIDString();
    const QString b = XVCreateUUIDString();
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(shape.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}

TEST(XVCompareNumeric, ComparesDigitRunsByValue)
{
    EXPECT_EQ(XVCompareNumeric("name9", "name10"), std::weak_ordering::less);
    EXPECT_EQ(XVCompareNumeric("name10", "name9"), std::weak_ordering::greater);
    EXPECT_EQ(XVCompareNumeric("name10", "name10"), std::weak_ordering::equivalent);
    EXPECT_EQ(XVCompareNumeric("a2b10", "a2b9"), std::weak_ordering::greater);

    QStringList names{"track 10", "track 2", "track 1", "track 100", "alpha"};
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return XVCompareNumeric(a, b) < 0; });
    EXPECT_EQ(names, QStringList({"alpha", "track 1", "track 2", "track 10", "track 100"}));
}

TEST(XVValueCoercion, WrongKindsGiveTheDefault)
{
    const QVariant none;
    const QVariant number(7);
    const QVariant text(QStringLiteral("x"));
    const QVariant list(QVariantList{1, "b"});
    const QVariant strings(QStringList{"p", "q"});
    const QVariant map(QVariantMap{{"k", 1}});

    EXPECT_EQ(XVArrayFromStringOrArray(list), (QVariantList{1, "b"}));
    EXPECT_EQ(XVArrayFromStringOrArray(strings), (QVariantList{"p", "q"}));
    EXPECT_EQ(XVArrayFromStringOrArray(text), (QVariantList{"x"}));
    EXPECT_EQ(XVArrayFromStringOrArray(number), QVariantList());
    EXPECT_EQ(XVArrayFromStringOrArray(none), QVariantList());

    EXPECT_EQ(XVNumberOrZero(QVariant(2.5)), QVariant(2.5));
    EXPECT_EQ(XVNumberOrZero(QVariant(qulonglong(1) << 40)), QVariant(qulonglong(1) << 40));
    EXPECT_EQ(XVNumberOrZero(QVariant(true)), QVariant(true));
    // A string of digits is not a number: no conversion happens.
    const QVariant zero = XVNumberOrZero(QVariant(QStringLiteral("12")));
    EXPECT_EQ(zero.typeId(), QMetaType::Int);
    EXPECT_EQ(zero.toInt(), 0);
    EXPECT_EQ(XVNumberOrZero(none).toInt(), 0);

    EXPECT_EQ(XVStringOrEmpty(text), "x");
    EXPECT_EQ(XVStringOrEmpty(number), "");
    EXPECT_FALSE(XVStringOrEmpty(none).isNull());

    EXPECT_EQ(XVArrayOrEmpty(list), (QVariantList{1, "b"}));
    EXPECT_EQ(XVArrayOrEmpty(strings), (QVariantList{"p", "q"}));
    EXPECT_EQ(XVArrayOrEmpty(text), QVariantList());

    EXPECT_EQ(XVDictionaryOrEmpty(map), (QVariantMap{{"k", 1}}));
    EXPECT_EQ(XVDictionaryOrEmpty(QVariant(QVariantHash{{"h", 2}})), (QVariantMap{{"h", 2}}));
    EXPECT_EQ(XVDictionaryOrEmpty(list), QVariantMap());

    EXPECT_EQ(XVStringOrNull(text), text);
    const QVariant placeholder = XVStringOrNull(number);
    EXPECT_EQ(placeholder.typeId(), QMetaType::Nullptr);
    EXPECT_TRUE(placeholder.isValid());
}

TEST(XVTypeConformsToPlainText, FollowsTheTypeTable)
{
    EXPECT_TRUE(XVTypeConformsToPlainText("public.utf8-plain-text"));
    EXPECT_TRUE(XVTypeConformsToPlainText("public.plain-text"));
    EXPECT_FALSE(XVTypeConformsToPlainText("public.html"));
    EXPECT_FALSE(XVTypeConformsToPlainText("public.url"));
    EXPECT_FALSE(XVTypeConformsToPlainText("com.example.unknown"));
}

TEST(XVAppendStyledText, DefaultsToLabelColourAndApplicationFont)
{
    const XVAttributedString created = XVAppendStyledText(nullptr, "abc", QColor(), 0, 0);
    ASSERT_EQ(created.runs().size(), 1);
    const QTextCharFormat format = created.runs().first().format;
    EXPECT_EQ(created.string(), "abc");
    EXPECT_EQ(format.foreground().color(), QApplication::palette().color(QPalette::WindowText));
    EXPECT_EQ(format.font().family(), QApplication::font().family());
    EXPECT_EQ(format.font().pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_EQ(format.font().weight(), QFont::Normal);
}

TEST(XVAppendStyledText, AppendsToTheGivenStringWithTheGivenStyle)
{
    XVAttributedString target = XVAppendStyledText(nullptr, "plain ", QColor(), 0, 0);
    const XVAttributedString returned =
        XVAppendStyledText(&target, "bold", QColor(Qt::red), 21.5, QFont::Bold);
    XVAppendStyledText(&target, QString(), QColor(Qt::blue), 0, 0);

    EXPECT_EQ(returned, target);
    EXPECT_EQ(target.string(), "plain bold");
    ASSERT_EQ(target.runs().size(), 2);
    const QTextCharFormat format = target.runs().at(1).format;
    EXPECT_EQ(format.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(format.font().pointSizeF(), 21.5);
    EXPECT_EQ(format.font().weight(), QFont::Bold);
}

// The text and format name of each run, for comparing against a table row.
QList<std::pair<QString, QString>> describeRuns(const XVAttributedString &string,
                                                const QList<std::pair<QTextCharFormat, QString>> &names)
{
    QList<std::pair<QString, QString>> runs;
    for (const XVAttributedString::Run &run : string.runs()) {
        QString name = QStringLiteral("?");
        for (const auto &[format, formatName] : names) {
            if (format == run.format)
                name = formatName;
        }
        runs.append({run.text, name});
    }
    return runs;
}

TEST(XVAttributedStringWithFormat, FillsPlaceholdersWithStyledArguments)
{
    QTextCharFormat base;
    base.setFontItalic(true);
    QTextCharFormat first;
    first.setForeground(QColor(Qt::red));
    QTextCharFormat second;
    second.setForeground(QColor(Qt::blue));
    const QList<std::pair<QTextCharFormat, QString>> names{
        {base, "base"}, {first, "first"}, {second, "second"}};
    using Runs = QList<std::pair<QString, QString>>;

    struct Case {
        QString format;
        QList<QTextCharFormat> perArgument;
        QStringList arguments;
        Runs expected;
    };
    const Case cases[] = {
        {"%2$@ %@ %%",
         {first, second},
         {"A", "B"},
         Runs{{"B", "second"}, {" ", "base"}, {"A", "first"}, {" %", "base"}}},
        {"[%3$@]", {first, second}, {"A", "B"}, Runs{{"[]", "base"}}},
        {"%@%@%@!", {first, second}, {"A", "B"}, Runs{{"A", "first"}, {"B", "second"}, {"!", "base"}}},
        // A numbered placeholder does not move the next-argument index; 0 and 1 both name the first.
        {"%1$@%@%0$@", {}, {"A", "B"}, Runs{{"AAA", "base"}}},
        // No per-argument formats, an empty one, or too few: the base format.
        {"%@%@", {QTextCharFormat(), first}, {"A", "B"}, Runs{{"A", "base"}, {"B", "first"}}},
        {"%@%@", {first}, {"A", "B"}, Runs{{"A", "first"}, {"B", "base"}}},
        {"100%% %d %", {}, {}, Runs{{"100% %d %", "base"}}},
        {"%99999999999999999999999$@x", {}, {"A"}, Runs{{"x", "base"}}},
        {"", {}, {"A"}, Runs{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const XVAttributedString result =
            XVAttributedStringWithFormat(c.format, base, c.perArgument, c.arguments);
        EXPECT_EQ(describeRuns(result, names), c.expected);
    }
}

} // namespace
