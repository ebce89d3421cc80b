/*
 * Runs the link detector over short texts and compares what it finds with tables of expected
 * ranges and URLs. One table holds texts with links, another holds near misses that must give
 * none, and the last test searches from a start index. Ranges refer to the text as typed, whereas
 * the URL may have gained a scheme or been normalised.
 */
#include "XVKit/XVLinkDetector.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    qsizetype location;
    qsizetype length;
    QString url;
};

struct Case {
    QString text;
    QList<Expected> links;
};

TEST(XVLinkDetector, FindsLinksWithTheirRanges)
{
    // Punctuation after a link stays out of its range: in the fourth text the link starts at 4 and
    // its 27 characters stop before the full stop. A closing bracket is kept only if it is paired
    // inside the link, so "Foo_(bar)" keeps its own and loses the outer one.
    const Case cases[] = {
        {"https://example.com", {{0, 19, "https://example.com"}}},
        {"  https://example.com  ", {{2, 19, "https://example.com"}}},
        {"https://example.com word", {{0, 19, "https://example.com"}}},
        {"see https://example.com/a?b=c#d.", {{4, 27, "https://example.com/a?b=c#d"}}},
        {"(https://en.example.org/wiki/Foo_(bar))", {{1, 37, "https://en.example.org/wiki/Foo_(bar)"}}},
        {"HTTP://Example.COM/X", {{0, 20, "http://example.com/X"}}},
        {"ftp://files.example.net/a.tar.gz, then", {{0, 32, "ftp://files.example.net/a.tar.gz"}}},
        {"example.com/path", {{0, 16, "http://example.com/path"}}},
        {"www.example.org", {{0, 15, "http://www.example.org"}}},
        {"go to example.de:8080/x?y=1!", {{6, 21, "http://example.de:8080/x?y=1"}}},
        {"mail bob.smith+tag@example.co.uk now", {{5, 27, "mailto:bob.smith+tag@example.co.uk"}}},
        {"mailto:a@example.org", {{0, 20, "mailto:a@example.org"}}},
        {"one.com and two.org.", {{0, 7, "http://one.com"}, {12, 7, "http://two.org"}}},
        {"<https://example.com>", {{1, 19, "https://example.com"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QList<XVLink> links = XVLinkDetector::links(c.text);
        // This has to be fatal, because the loop indexes both lists by the same counter.
        ASSERT_EQ(links.size(), c.links.size());
        for (qsizetype i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].location, c.links[i].location);
            EXPECT_EQ(links[i].length, c.links[i].length);
            EXPECT_EQ(links[i].url, QUrl(c.links[i].url));
        }
    }
}

TEST(XVLinkDetector, IgnoresTextThatOnlyLooksDotted)
{
    // A dot between words is not enough, nor is a familiar ending: "C:\dir\file.com" must give
    // nothing although "one.com" is a link.
    const QString texts[] = {
        "e.g. this",    "version 1.2.3",  "notes.txt", "http://",      "file:", "a.b", "C:\\dir\\file.com",
        "-example.com", "user@localhost", "x@y",       "@example.com", "word",  "",
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QList<XVLink> links = XVLinkDetector::links(text);
        EXPECT_TRUE(links.isEmpty()) << links.value(0).url.toString().toStdString();
    }
}

TEST(XVLinkDetector, FirstLinkStartsAtTheGivenIndex)
{
    const QString text = "a.com b.org";
    EXPECT_EQ(XVLinkDetector::firstLink(text)->location, 0);
    // Index 1 falls inside "a.com", whose remainder must not count as a link, so the next one is
    // found. Its location 6 is still counted from the start of the text, not from the index.
    EXPECT_EQ(XVLinkDetector::firstLink(text, 1)->location, 6);
    EXPECT_FALSE(XVLinkDetector::firstLink(text, 7).has_value());
}

} // namespace
