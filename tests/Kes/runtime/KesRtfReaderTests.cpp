// The RTF subset read from other programs' clipboards: text, the skipped destinations, character
// escapes in their code pages, and whether every run is set in a fixed-pitch font.

#include "Kes/runtime/KesRtfReader.h"

#include <gtest/gtest.h>

namespace {

// Runs each RTF string through read() and compares the plain text and the monospaced flag. The
// flag needs each run to name a fixed-pitch font, so one Helvetica run, or text with no \f at all,
// gives false. DejaVu Sans Mono is declared \fnil, which tells nothing about pitch, and still
// counts as fixed.
TEST(KesRtfReaderTest, ReadsTextAndTellsMonospaced)
{
    const struct {
        const char *name;
        const char *rtf;
        const char *text;
        bool monospaced;
    } cases[] = {
        {"fixed pitch by the table",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1 Courier New;}}\\f0 int x;\\par y}", "int x;\ny",
         true},
        {"named mono font", "{\\rtf1{\\fonttbl{\\f0\\fnil DejaVu Sans Mono;}}\\f0 code}", "code", true},
        {"one proportional run",
         "{\\rtf1{\\fonttbl{\\f0\\fmodern Menlo;}{\\f1\\fswiss\\fprq2 Helvetica;}}\\f0 a \\f1 b}", "a b",
         false},
        {"run without a font", "{\\rtf1{\\fonttbl{\\f0\\fmodern Courier;}}plain}", "plain", false},
        {"skipped destinations",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator Gen;}"
         "{\\info{\\title T}}\\f0 kept\\tab here}",
         "kept\there", false},
        {"unicode with fallback", "{\\rtf1\\uc1 caf\\u233? \\u-10179?\\u-8704? ok}",
         "caf\xc3\xa9 \xf0\x9f\x98\x80 ok", false},
        {"escapes", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d", false},
        {"code page bytes", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "\xd0\x9f\xd1\x80\xd0\xb8", false},
        {"font character set", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset161 Arial;}}\\f0 \\'e1}", "\xce\xb1",
         false},
        {"windows-1252 default", "{\\rtf1\\ansi \\'93q\\'94}", "\xe2\x80\x9cq\xe2\x80\x9d", false},
        {"unbalanced", "{\\rtf1 open {\\b bold", "open bold", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesRtfReader::Result result = KesRtfReader::read(QByteArray(c.rtf));
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.plainText, QString::fromUtf8(c.text));
        EXPECT_EQ(result.monospaced, c.monospaced);
    }
}

TEST(KesRtfReaderTest, StylesReachTheHtml)
{
    const KesRtfReader::Result result =
        KesRtfReader::read("{\\rtf1 a {\\b bold}{\\i it}{\\strike gone} <z>}");
    ASSERT_TRUE(result.ok);
    // Both 700 and 600 count as bold here.
    EXPECT_TRUE(result.html.contains(QStringLiteral("font-weight:700")) ||
                result.html.contains(QStringLiteral("font-weight:600")));
    EXPECT_TRUE(result.html.contains(QStringLiteral("font-style:italic")));
    EXPECT_TRUE(result.html.contains(QStringLiteral("line-through")));
    // Text from the clipboard has to be escaped, or <z> would turn into a tag in the HTML.
    EXPECT_TRUE(result.html.contains(QStringLiteral("&lt;z&gt;")));
}

// A reader that calls itself for each group could run out of stack on 100000 open braces. The
// expected text also shows the delimiter rule: the space after \b ends the control word and is
// dropped, while the one before z is text, hence "adeep z".
TEST(KesRtfReaderTest, DeepNestingIsReadWithoutGrowingWithoutEnd)
{
    const QByteArray open(100000, '{');
    const QByteArray close(100000, '}');
    const KesRtfReader::Result result = KesRtfReader::read("{\\rtf1 a" + open + "\\b deep" + close + " z}");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.plainText, QStringLiteral("adeep z"));
}

TEST(KesRtfReaderTest, RefusesWhatIsNotRtf)
{
    EXPECT_FALSE(KesRtfReader::read("plain text").ok);
    EXPECT_FALSE(KesRtfReader::read(QByteArray()).ok);
    // A bad byte in a multi-byte code page does not lose the rest.
    EXPECT_EQ(KesRtfReader::decodeBytes("a\xff"
                                        "b",
                                        QStringLiteral("UTF-8")),
              QStringLiteral("a\uFFFDb"));
    // An unknown encoding name falls back to a single-byte reading, so 0xE9 becomes U+00E9 and the
    // byte is not lost.
    EXPECT_EQ(KesRtfReader::decodeBytes("\xe9", QStringLiteral("no-such-encoding")),
              QStringLiteral("\u00e9"));
}

} // namespace
