#include "XVKit/XVRegexUtils.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <gtest/gtest.h>

namespace {

// Every pattern the string utilities rely on, with a text and the matches it must give.
struct GoldenPattern {
    QString pattern;
    QString text;
    QStringList matches;
};

TEST(XVRegexUtils, GoldenPatternsCompileAndMatch)
{
    const GoldenPattern golden[] = {
        // White-space runs, Unicode-aware: no-break, ideographic and line-separator spaces count.
        {"\\s+",
         QStringLiteral("a \u00a0\u3000\tb\u2028\nc"),
         {QStringLiteral(" \u00a0\u3000\t"), QStringLiteral("\u2028\n")}},
        // The placeholders of XVAttributedStringWithFormat.
        {"%%|%(\\d+\\$)?@", "%% %@ %12$@ %d %$@ %", {"%%", "%@", "%12$@"}},
    };
    for (const GoldenPattern &g : golden) {
        SCOPED_TRACE(g.pattern.toStdString());
        EXPECT_TRUE(xv_isRegexValid(g.pattern));
        EXPECT_EQ(xv_componentsMatchedByRegex(g.text, g.pattern), g.matches);
    }
}

TEST(XVRegexUtils, ClassesAreUnicodeAware)
{
    EXPECT_TRUE(xv_isMatchedByRegex(QStringLiteral("\u0663"), "^\\d$")); // Arabic-Indic three
    EXPECT_TRUE(xv_isMatchedByRegex(QStringLiteral("\u00e9\u4e2d"), "^\\w+$"));
    EXPECT_FALSE(xv_isMatchedByRegex("abc", "\\d"));
}

TEST(XVRegexUtils, MatchesAndCaptures)
{
    const QString text = "k1=v1; k2; k3=v3";
    const QString pattern = "(\\w+)(?:=(\\w+))?";
    EXPECT_TRUE(xv_isMatchedByRegex(text, pattern));
    EXPECT_EQ(xv_componentsMatchedByRegex(text, pattern), QStringList({"k1=v1", "k2", "k3=v3"}));
    // A group that took no part is "".
    EXPECT_EQ(xv_arrayOfCaptureComponentsMatchedByRegex(text, pattern),
              (QList<QStringList>{{"k1=v1", "k1", "v1"}, {"k2", "k2", ""}, {"k3=v3", "k3", "v3"}}));
    EXPECT_EQ(xv_captureComponentsMatchedByRegex("; k2", pattern), QStringList({"k2", "k2", ""}));
    EXPECT_EQ(xv_captureComponentsMatchedByRegex(";;", pattern), QStringList());
    EXPECT_FALSE(xv_isMatchedByRegex(";;", pattern));
    EXPECT_EQ(xv_componentsMatchedByRegex(";;", pattern), QStringList());
}

TEST(XVRegexUtils, RangesCountUtf16Units)
{
    const QVariantList found = xv_componentsAndRangesMatchedByRegex(QStringLiteral("\U0001F600ab a"), "a+");
    const QVariantList expected{
        QVariantMap{{"match", "a"}, {"range", QVariantMap{{"location", 2}, {"length", 1}}}},
        QVariantMap{{"match", "a"}, {"range", QVariantMap{{"location", 5}, {"length", 1}}}},
    };
    ASSERT_EQ(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        const QVariantMap match = found[i].toMap();
        const QVariantMap range = match.value(XVRegexRangeKey).toMap();
        EXPECT_EQ(match.value(XVRegexMatchKey).toString(), "a");
        EXPECT_EQ(range.value(XVRegexLocationKey).toLongLong(),
                  expected[i].toMap()["range"].toMap()["location"].toLongLong());
        EXPECT_EQ(range.value(XVRegexLengthKey).toLongLong(), 1);
    }
}

TEST(XVRegexUtils, NamedGroupsOfTheFirstMatch)
{
    const QString pattern = "(?<year>\\d{4})-(?<month>\\d\\d)(?:-(?<day>\\d\\d))?";
    const auto groups =
        xv_groupsMatchedByRegex("from 2024-05 to 2025-06-07", pattern, {"year", "month", "day", "nope"});
    ASSERT_TRUE(groups.has_value());
    EXPECT_EQ(*groups, (QVariantMap{{"year", "2024"}, {"month", "05"}}));
    EXPECT_EQ(*xv_groupsMatchedByRegex("2025-06-07", pattern, {"day"}), (QVariantMap{{"day", "07"}}));
    EXPECT_EQ(*xv_groupsMatchedByRegex("2025-06-07", pattern, {}), QVariantMap());
    EXPECT_FALSE(xv_groupsMatchedByRegex("no date", pattern, {"year"}).has_value());
}

TEST(XVRegexUtils, InvalidPatternsAreLoggedAndMatchNothing)
{
    platform::ScopedRecordingSystemLog log;
    const QString invalid = "(unclosed";
    EXPECT_FALSE(xv_isMatchedByRegex("unclosed", invalid));
    EXPECT_EQ(xv_componentsMatchedByRegex("unclosed", invalid), QStringList());
    EXPECT_EQ(xv_arrayOfCaptureComponentsMatchedByRegex("unclosed", invalid), QList<QStringList>());
    EXPECT_EQ(xv_captureComponentsMatchedByRegex("unclosed", invalid), QStringList());
    EXPECT_EQ(xv_componentsAndRangesMatchedByRegex("unclosed", invalid), QVariantList());
    EXPECT_FALSE(xv_groupsMatchedByRegex("unclosed", invalid, {"a"}).has_value());

    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 6);
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.startsWith("[ERROR] XVRegexUtils: Error parsing regex: "));
        EXPECT_GT(line.size(), QStringLiteral("[ERROR] XVRegexUtils: Error parsing regex: ").size());
    }
}

TEST(XVRegexUtils, NullPatternIsLoggedAsNil)
{
    platform::ScopedRecordingSystemLog log;
    EXPECT_FALSE(xv_isMatchedByRegex("text", QString()));
    EXPECT_EQ(log.lines(), QStringList({"[ERROR] XVRegexUtils: Error parsing regex: (null)"}));
}

TEST(XVRegexUtils, ValidityCheckDoesNotLog)
{
    platform::ScopedRecordingSystemLog log;
    EXPECT_TRUE(xv_isRegexValid("a+(b|c)"));
    EXPECT_TRUE(xv_isRegexValid(""));
    EXPECT_FALSE(xv_isRegexValid("a{2,1}"));
    EXPECT_FALSE(xv_isRegexValid("(?<n>a)(?<n>b)"));
    EXPECT_FALSE(xv_isRegexValid(QString()));
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
