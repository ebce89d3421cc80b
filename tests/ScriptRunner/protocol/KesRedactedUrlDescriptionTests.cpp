/*
 * Checks that the description of an address used for logging shows its scheme, masked host and
 * length but nothing of its path, query or fragment.
 */
#include "ScriptRunner/protocol/KesRedactedUrlDescription.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(KesRedactedUrlDescription, ShowsTheShapeOfAnAddressOnly)
{
    // Each host part keeps its first letter and its length: "defghij" becomes "d******". The count
    // is that of the whole input, so 23 characters of scheme and host plus 12 of path give 35.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral("(none)")},
        {QStringLiteral(""), QStringLiteral("(none)")},
        {QStringLiteral("https://abc.defghij.klm/secret/path"),
         QStringLiteral("https://a**.d******.k**/\u2026 (35 chars)")},
        {QStringLiteral("https://abc.defghij.klm"), QStringLiteral("https://a**.d******.k** (23 chars)")},
        {QStringLiteral("https://abc.defghij.klm?q=1"),
         QStringLiteral("https://a**.d******.k**/\u2026 (27 chars)")},
        {QStringLiteral("https://abc.defghij.klm#top"),
         QStringLiteral("https://a**.d******.k**/\u2026 (27 chars)")},
        {QStringLiteral("mailto:someone@example.com"), QStringLiteral("mailto:\u2026 (26 chars)")},
        {QStringLiteral("hello"), QStringLiteral("(unparseable) (5 chars)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(KesRedactedUrlDescription(c.input), c.expected);
    }
}
