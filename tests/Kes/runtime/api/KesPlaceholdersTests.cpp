/*
 * Runs a table of texts through the replacement and shows that the text is scanned once, the
 * longest matching key wins and inserted values are not replaced again.
 */
#include "Kes/runtime/api/KesPlaceholders.h"

#include <gtest/gtest.h>

TEST(KesPlaceholdersTests, OnePassWithTheLongestKeyWinning)
{
    using Map = QHash<QString, QString>;
    // "xy" with x→y and y→x gives "yx", where two passes would not; an empty key matches nothing.
    struct Case {
        const char *text;
        Map replacements;
        const char *result;
    } cases[] = {
        {"{ab}{a}", Map{{"{a}", "1"}, {"{ab}", "2"}}, "21"},
        {"xy", Map{{"x", "y"}, {"y", "x"}}, "yx"},
        {"X x", Map{{"x", "lower"}}, "X lower"},
        {"a.b", Map{{".", "dot"}}, "adotb"},
        {"[*]", Map{{"[*]", "star"}}, "star"},
        {"{missing}", Map{{"{a}", "1"}}, "{missing}"},
        {"", Map{{"a", "1"}}, ""},
        {"text", Map{}, "text"},
        {"a", Map{{"", "never"}, {"a", "1"}}, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KesPlaceholders::replacePlaceholders(QString::fromUtf8(c.text), c.replacements),
                  QString::fromUtf8(c.result));
    }
}
