// Rich strings: the Markdown formatting pass (headings, paragraphs in both separations, lists and their
// nesting, code, emphasis), reading RTF and HTML, writing them back, and the script-facing constructor,
// font and strike-through. Structure is asserted, not bytes, except for the indents a reader sees.

#include "Kes/runtime/KesAttributedString.h"
#include "Kes/runtime/KesRichString.h"
#include "Kes/runtime/KesRtfReader.h"
#include "Kes/runtime/KesRtfWriter.h"

#include "ScriptGlobalsFixture.h"

#include <QFontDatabase>
#include <QTextDocument>

#include <gtest/gtest.h>

using runtimetest::ScriptGlobalsFixture;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Parses with the default base font, which the size checks below take to be 12 points. The result
// is dereferenced directly, so the source has to be one that fromMarkdown() accepts.
KesAttributedString markdown(const char *source, bool spacing = false)
{
    return *KesRichString::fromMarkdown(QByteArray(source), KesRichString::defaultBaseFont(), spacing);
}

// Reduces the tabs to their positions, so that lists of plain numbers can be compared.
QList<qreal> tabStops(const QTextBlockFormat &style)
{
    QList<qreal> stops;
    for (const QTextOption::Tab &tab : style.tabPositions())
        stops.append(tab.position);
    return stops;
}

// Tab stops in points, to a hundredth: 0.3 of the unit is not exact in binary.
void expectTabStops(const QTextBlockFormat &style, const QList<qreal> &expected)
{
    const QList<qreal> stops = tabStops(style);
    // ASSERT leaves this helper on a mismatch, which keeps the loop below from reading past the
    // shorter list.
    ASSERT_EQ(stops.size(), expected.size());
    for (qsizetype i = 0; i < stops.size(); ++i)
        EXPECT_NEAR(stops[i], expected[i], 0.01) << "tab stop " << i;
}

QFont fontAt(const KesAttributedString &text, qsizetype index)
{
    return text.characterFormatAt(index).font();
}

// Finds the first occurrence, or -1, so a needle must not appear earlier in the text: a lone
// letter works only where no word before it contains it.
qsizetype indexOf(const KesAttributedString &text, const char *needle)
{
    return text.string().indexOf(QString::fromUtf8(needle));
}

// Compares with the system's fixed font by family. Fonts read from RTF name a family of their own
// and are checked through fixedPitch() instead.
bool isMonospaced(const QFont &font)
{
    return font.family() == QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace

TEST(KesRichStringMarkdown, HeadingsAreBoldAtTheirFactorAndEndInOneLineFeed)
{
    // The factor multiplies the 12-point base: "# Title" gives 12 * 1.8 = 21.6 points. A
    // fourth-level heading keeps the base size and differs from body text by its weight only.
    const struct {
        const char *source;
        double factor;
    } cases[] = {{"# Title", 1.8}, {"## Title", 1.5}, {"### Title", 1.2}, {"#### Title", 1.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const KesAttributedString text = markdown(c.source);
        // "Title" fills indexes 0 to 4, so the line feed checked further down is at index 5.
        EXPECT_EQ(text.string(), s("Title\n"));
        const QFont heading = fontAt(text, 0);
        EXPECT_TRUE(heading.bold());
        EXPECT_FALSE(heading.italic());
        EXPECT_DOUBLE_EQ(KesAttributedString::pointSize(heading), 12 * c.factor);
        // The line feed is in the base font.
        EXPECT_FALSE(fontAt(text, 5).bold());
        EXPECT_DOUBLE_EQ(KesAttributedString::pointSize(fontAt(text, 5)), 12);
    }
}

TEST(KesRichStringMarkdown, ParagraphsAreSeparatedByABlankLineOrBySpacing)
{
    // A single line break in the source is only a space in the result; the blank line between
    // paragraphs becomes two line feeds.
    const KesAttributedString newlines = markdown("One\nline\n\nTwo");
    EXPECT_EQ(newlines.string(), s("One line\n\nTwo\n"));
    // The gap is made of text in this mode, so a margin on top of it would separate the paragraphs
    // twice.
    EXPECT_EQ(newlines.paragraphStyleAt(0).bottomMargin(), 0);

    // In the spacing mode one line feed ends the paragraph and a bottom margin of 12 points makes
    // the gap.
    const KesAttributedString spacing = markdown("One\n\nTwo", true);
    EXPECT_EQ(spacing.string(), s("One\nTwo\n"));
    EXPECT_DOUBLE_EQ(spacing.paragraphStyleAt(0).bottomMargin(), 12);
    // The last paragraph carries the margin too, although nothing follows it.
    EXPECT_DOUBLE_EQ(spacing.paragraphStyleAt(indexOf(spacing, "Two")).bottomMargin(), 12);

    // An empty source gives no text at all, not even the line feed that ends other results.
    EXPECT_EQ(markdown("").string(), QString());
    EXPECT_TRUE(markdown("").isEmpty());
    // A hard break stays inside its paragraph.
    EXPECT_EQ(markdown("a  \nb").string(), s("a\u2028b\n"));
}

TEST(KesRichStringMarkdown, ListItemsCarryMarkersTabStopsAndTheirLists)
{
    const KesAttributedString bullets = markdown("Intro\n\n- a\n- b\n\nAfter");
    // The marker is part of the text, as tab, marker, tab, item. Only one line feed stands between
    // the list and the paragraphs around it, unlike between two paragraphs.
    EXPECT_EQ(bullets.string(), s("Intro\n\t\u2022\ta\n\t\u2022\tb\nAfter\n"));
    const QTextBlockFormat item = bullets.paragraphStyleAt(indexOf(bullets, "a"));
    // The marker sits at 0.3 of the 36-point indent unit, 10.8, and the item's text at the full
    // unit.
    expectTabStops(item, {10.8, 36});
    EXPECT_DOUBLE_EQ(item.leftMargin(), 36);
    // The first line is pulled back to zero, where the marker's tab begins, while wrapped lines
    // stay at 36 points below the item's text.
    EXPECT_DOUBLE_EQ(item.leftMargin() + item.textIndent(), 0);
    const QList<KesAttributedString::TextList> lists = KesAttributedString::textLists(item);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].markerFormat, s("disc"));
    // Both items must refer to the same list: equal markers alone would not show that they belong
    // together.
    EXPECT_EQ(KesAttributedString::textLists(bullets.paragraphStyleAt(indexOf(bullets, "b"))), lists);
    EXPECT_TRUE(KesAttributedString::textLists(bullets.paragraphStyleAt(0)).isEmpty());

    const KesAttributedString nested = markdown("- a\n  - b\n    - c\n- d");
    // The marker changes with depth, from disc through circle to square, and the last item returns
    // to the outer one.
    EXPECT_EQ(nested.string(), s("\t\u2022\ta\n\t\u25e6\tb\n\t\u25aa\tc\n\t\u2022\td\n"));
    const QTextBlockFormat inner = nested.paragraphStyleAt(indexOf(nested, "b"));
    // One level further in adds 36 points to both stops: 10.8 + 36 = 46.8 and 36 + 36 = 72.
    expectTabStops(inner, {46.8, 72});
    EXPECT_DOUBLE_EQ(inner.leftMargin(), 72);
    const QList<KesAttributedString::TextList> chain = KesAttributedString::textLists(inner);
    ASSERT_EQ(chain.size(), 2);
    // The chain runs from the outermost list to the innermost, and its first entry is the very
    // list that item "a" belongs to.
    EXPECT_EQ(chain[0], KesAttributedString::textLists(nested.paragraphStyleAt(indexOf(nested, "a")))[0]);
    EXPECT_EQ(chain[1].markerFormat, s("circle"));
    EXPECT_EQ(
        KesAttributedString::textLists(nested.paragraphStyleAt(indexOf(nested, "c"))).last().markerFormat,
        s("square"));

    EXPECT_EQ(markdown("1. x\n2. y\n").string(), s("\t1.\tx\n\t2.\ty\n"));
    // Only the first number counts: the list starts at 7 and goes on to 8, whatever the second
    // item says.
    EXPECT_EQ(markdown("7. x\n1. y\n").string(), s("\t7.\tx\n\t8.\ty\n"));
    // The style belongs to the whole paragraph, so an index inside the marker reads the same list
    // as one inside the item.
    EXPECT_EQ(KesAttributedString::textLists(markdown("1. x").paragraphStyleAt(1))[0].markerFormat,
              s("decimal"));
}

TEST(KesRichStringMarkdown, InlineIntentsChooseFontsAndTheLastOneWins)
{
    // The plain words keep their order in the output, so looking for "bo" finds the bold word and
    // not the start of "both".
    const KesAttributedString text =
        markdown("*it* **bo** ***both*** `code` ~~gone~~ [link](https://x.test/)");
    EXPECT_EQ(text.string(), s("it bo both code gone link\n"));
    EXPECT_TRUE(fontAt(text, indexOf(text, "it")).italic());
    EXPECT_FALSE(fontAt(text, indexOf(text, "it")).bold());
    EXPECT_TRUE(fontAt(text, indexOf(text, "bo")).bold());
    EXPECT_TRUE(fontAt(text, indexOf(text, "both")).bold());
    // Bold and italic do not add up: with both set, the text comes out bold and upright.
    EXPECT_FALSE(fontAt(text, indexOf(text, "both")).italic());
    EXPECT_TRUE(isMonospaced(fontAt(text, indexOf(text, "code"))));
    EXPECT_FALSE(fontAt(text, indexOf(text, "code")).bold());
    EXPECT_TRUE(text.characterFormatAt(indexOf(text, "gone")).fontStrikeOut());
    EXPECT_FALSE(text.characterFormatAt(indexOf(text, "code")).fontStrikeOut());
    // The destination is kept in the character format; the text itself shows only the label.
    EXPECT_EQ(text.characterFormatAt(indexOf(text, "link")).anchorHref(), s("https://x.test/"));

    // Code inside a heading takes the heading's font; strike-through survives a font change.
    const KesAttributedString heading = markdown("# A `c` ~~`s`~~");
    // The heading's font replaces the monospaced one, size included: 12 * 1.8 = 21.6 points.
    EXPECT_FALSE(isMonospaced(fontAt(heading, indexOf(heading, "c"))));
    EXPECT_DOUBLE_EQ(KesAttributedString::pointSize(fontAt(heading, indexOf(heading, "c"))), 21.6);
    EXPECT_TRUE(heading.characterFormatAt(indexOf(heading, "s")).fontStrikeOut());
}

TEST(KesRichStringMarkdown, CodeBlocksAndQuotesAreIndented)
{
    const KesAttributedString text = markdown("```\nint x;\n  y();\n```\n\n> quoted\n\nlast");
    // The code keeps its line breaks and leading spaces, and a blank line separates it from the
    // quote, as between paragraphs.
    EXPECT_EQ(text.string(), s("int x;\n  y();\n\nquoted\n\nlast\n"));
    EXPECT_TRUE(isMonospaced(fontAt(text, 0)));
    const QTextBlockFormat code = text.paragraphStyleAt(0);
    // Code and quotes are moved in by one unit of 36 points. Their first line is not pulled back
    // as in a list, since there is no marker to make room for.
    EXPECT_DOUBLE_EQ(code.leftMargin(), 36);
    EXPECT_DOUBLE_EQ(code.textIndent(), 0);
    EXPECT_DOUBLE_EQ(text.paragraphStyleAt(indexOf(text, "quoted")).leftMargin(), 36);
    EXPECT_FALSE(isMonospaced(fontAt(text, indexOf(text, "quoted"))));
    EXPECT_DOUBLE_EQ(text.paragraphStyleAt(indexOf(text, "last")).leftMargin(), 0);
    // As the last block, the code block ends with its own line feed only.
    EXPECT_EQ(markdown("    code").string(), s("code\n"));
}

TEST(KesRichStringConversions, RtfIsReadIntoRunsAndParagraphs)
{
    // A small document with one run or paragraph for each property checked: weight, colour, fixed
    // pitch, indents, spacing after, a tab stop and a line break inside a paragraph.
    QTextDocument document;
    ASSERT_TRUE(KesRtfReader::readDocument(
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\fmodern\\fprq1 Courier;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs24 plain {\\b bold} {\\cf1 red} \\f1 mono\\par"
        "\\pard\\li720\\fi-360\\sa120\\tx360 indented\\line next}",
        document));
    const KesAttributedString text = KesAttributedString::fromDocument(document);
    // The \par control ends the first paragraph with a line feed, and \line becomes U+2028, which
    // stays inside its paragraph. Nothing ends the last paragraph, so there is no final line feed.
    EXPECT_EQ(text.string(), s("plain bold red mono\nindented\u2028next"));
    EXPECT_TRUE(fontAt(text, indexOf(text, "bold")).bold());
    // The colour table starts with an empty entry for the default colour, so \cf1 picks the red
    // that follows it.
    EXPECT_EQ(text.characterFormatAt(indexOf(text, "red")).foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(fontAt(text, indexOf(text, "mono")).fixedPitch());
    // RTF gives font sizes in half points: \fs24 is 12 points.
    EXPECT_DOUBLE_EQ(KesAttributedString::pointSize(fontAt(text, 0)), 12);
    const QTextBlockFormat indented = text.paragraphStyleAt(indexOf(text, "indented"));
    // The other lengths are in twips, twenty to a point: 720 is 36, -360 is -18, 120 is 6 and 360
    // is 18.
    EXPECT_DOUBLE_EQ(indented.leftMargin(), 36);
    EXPECT_DOUBLE_EQ(indented.textIndent(), -18);
    EXPECT_DOUBLE_EQ(indented.bottomMargin(), 6);
    EXPECT_EQ(tabStops(indented), QList<qreal>{18});
}

TEST(KesRichStringConversions, WrittenRtfReadsBackWithItsStructure)
{
    // The source holds what RTF has to escape: braces, a backslash, a character beyond ASCII, and
    // an emoji beyond the 16-bit range. The four backslashes are two in the Markdown, which stand
    // for one in the text.
    KesAttributedString text =
        markdown("# Head\n\n- item {x}\n\n`mono` caf\u00e9 \xf0\x9f\x98\x80 ~~gone~~\\\\");
    const QByteArray rtf = KesRtfWriter::write(text);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.endsWith("}"));
    // The cast matters where char is signed: a byte above 0x7f would be negative there and pass as
    // less than 0x80.
    for (const char c : rtf)
        ASSERT_LT(uchar(c), 0x80) << "RTF stays ASCII";
    QTextDocument document;
    ASSERT_TRUE(KesRtfReader::readDocument(rtf, document));
    const KesAttributedString back = KesAttributedString::fromDocument(document);
    // The reader has no trailing empty paragraph of its own: the final line feed ends the last one.
    EXPECT_EQ(back.string(), text.string());
    // The size is only nearly kept: 21.6 points are 43.2 half points, written as a whole number,
    // 43, and read back as 21.5, which is within the tolerance below.
    EXPECT_TRUE(fontAt(back, 0).bold());
    // Sizes travel in half points.
    EXPECT_NEAR(KesAttributedString::pointSize(fontAt(back, 0)), 21.6, 0.25);
    const qsizetype item = indexOf(back, "item");
    // Tab stops lose nothing on the way, because 10.8 points are a whole number of twips, 216.
    expectTabStops(back.paragraphStyleAt(item), {10.8, 36});
    EXPECT_DOUBLE_EQ(back.paragraphStyleAt(item).leftMargin(), 36);
    EXPECT_TRUE(fontAt(back, indexOf(back, "mono")).fixedPitch());
    EXPECT_TRUE(back.characterFormatAt(indexOf(back, "gone")).fontStrikeOut());
    EXPECT_FALSE(back.characterFormatAt(indexOf(back, "caf")).fontStrikeOut());
}

TEST(KesRichStringConversions, HtmlListsBecomeMarkedParagraphsAndBackAgain)
{
    QTextDocument document;
    document.setHtml(s("<h1>T</h1><p>a <b>b</b></p><ul><li>x</li><li>y<ul "
                       "style=\"list-style-type:circle\"><li>z</li></ul></li></ul><ol><li>n</li></ol>"));
    const KesAttributedString text = KesAttributedString::fromDocument(document);
    // The markers are written into the text although the HTML has none, and the circle follows
    // from the style given to the inner list. No line feed follows the last item.
    EXPECT_EQ(text.string(), s("T\na b\n\t\u2022\tx\n\t\u2022\ty\n\t\u25e6\tz\n\t1.\tn"));
    EXPECT_TRUE(fontAt(text, indexOf(text, "b\n")).bold());
    const QList<KesAttributedString::TextList> nested =
        KesAttributedString::textLists(text.paragraphStyleAt(indexOf(text, "z")));
    // A nested item carries both lists, the outer one first, just as one that comes from Markdown.
    ASSERT_EQ(nested.size(), 2);
    EXPECT_EQ(nested[1].markerFormat, s("circle"));

    // Written out, the lists are lists again and their markers are not text.
    QTextDocument written;
    markdown("Para **strong**\n\n- one\n- two\n  - three").toDocument(written);
    const QString html = written.toHtml();
    EXPECT_TRUE(html.contains(s("<ul"))) << html.toStdString();
    // Two outer items and one nested item make three.
    EXPECT_EQ(html.count(s("<li")), 3);
    EXPECT_FALSE(html.contains(s("\u2022")));
    EXPECT_TRUE(html.contains(s("font-weight:700")));
    // Reading the document back must restore the markers and the nesting, so that the text equals
    // what the Markdown gave directly.
    EXPECT_EQ(KesAttributedString::fromDocument(written).string(),
              markdown("Para **strong**\n\n- one\n- two\n  - three").string());
}

// The indent unit is half an inch, what RTF readers assume for a paragraph without tab stops: a nested
// list and a quote keep 36 and 72 points (720 and 1440 twips) through RTF and HTML.
TEST(KesRichStringConversions, NestedListAndQuoteIndentsSurviveRtfAndHtml)
{
    const KesAttributedString text = markdown("- a\n  - b\n\n> q");
    // As with a paragraph after a list, a single line feed separates the quote from the last item.
    ASSERT_EQ(text.string(), s("\t\u2022\ta\n\t\u25e6\tb\nq\n"));

    const QByteArray rtf = KesRtfWriter::write(text);
    // In twips: 10.8 * 20 = 216 for the marker, and 36 * 20 = 720 for the text, the left indent
    // and the pull-back of the first line. The trailing space ends the control word, so a longer
    // number such as 7200 would not match.
    EXPECT_TRUE(rtf.contains("\\pard\\tx216\\tx720\\li720\\fi-720 ")) << rtf.toStdString();
    // The inner level in twips: 46.8 * 20 = 936 and 72 * 20 = 1440.
    EXPECT_TRUE(rtf.contains("\\pard\\tx936\\tx1440\\li1440\\fi-1440 ")) << rtf.toStdString();
    // The quote has the indent alone, without tab stops or a first-line offset.
    EXPECT_TRUE(rtf.contains("\\pard\\li720 ")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("-20")) << rtf.toStdString();

    QTextDocument htmlDocument;
    text.toDocument(htmlDocument);
    const QString html = htmlDocument.toHtml();
    EXPECT_TRUE(html.contains(s("margin-left:36px"))) << html.toStdString();
    // The first line must be pulled back by its text indent; a negative margin would move the
    // whole paragraph.
    EXPECT_FALSE(html.contains(s("margin-left:-"))) << html.toStdString();

    QTextDocument fromRtf;
    ASSERT_TRUE(KesRtfReader::readDocument(rtf, fromRtf));
    QTextDocument fromHtml;
    fromHtml.setHtml(html);
    // Both ways back are held to the same numbers, so the result must not depend on the format the
    // text went through.
    for (const KesAttributedString &back :
         {KesAttributedString::fromDocument(fromRtf), KesAttributedString::fromDocument(fromHtml)}) {
        const QTextBlockFormat outer = back.paragraphStyleAt(indexOf(back, "a"));
        expectTabStops(outer, {10.8, 36});
        EXPECT_DOUBLE_EQ(outer.leftMargin(), 36);
        // The pull-back equals the left margin, so the first line begins at zero at either depth.
        EXPECT_DOUBLE_EQ(outer.textIndent(), -36);
        const QTextBlockFormat inner = back.paragraphStyleAt(indexOf(back, "b"));
        expectTabStops(inner, {46.8, 72});
        EXPECT_DOUBLE_EQ(inner.leftMargin(), 72);
        EXPECT_DOUBLE_EQ(inner.textIndent(), -72);
        EXPECT_DOUBLE_EQ(back.paragraphStyleAt(indexOf(back, "q")).leftMargin(), 36);
    }
}

// Adds nothing to the fixture; it gives the script cases a suite name of their own.
class KesRichStringScripts : public ScriptGlobalsFixture {};

TEST_F(KesRichStringScripts, ConstructorRefusesWhatItCannotRead)
{
    // Each expression runs as a script and is compared with the message it throws, or with "no
    // throw". The format falls back to 'rtf' when it is left out and also when it is not a string,
    // as the row with 5 shows. An empty source is accepted as Markdown, while a missing one is
    // refused.
    const struct {
        const char *expression, *message;
    } cases[] = {
        {"new RichString('plain text')",
         "RichString: Unable to initialize from the given source and format 'rtf'"},
        {"new RichString('x', {format: 'docx'})",
         "RichString: Unable to initialize from the given source and format 'docx'"},
        {"new RichString('x', {format: 5})",
         "RichString: Unable to initialize from the given source and format 'rtf'"},
        {"new RichString(5)", "RichString: Expected a string param"},
        {"new RichString()", "RichString: Expected a string param"},
        {"new RichString('<p>x</p>', {format: 'html'})", "no throw"},
        {"new RichString('{\\\\rtf1 x}')", "no throw"},
        {"new RichString('', {format: 'markdown'})", "no throw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(thrown(s(c.expression)), s(c.message));
    }
}

TEST_F(KesRichStringScripts, FontAndStrikethroughReadTheFirstCharacterAndSetTheWhole)
{
    // The font read is that of the heading, bold at 21.6 points. Assigning a string or a number
    // leaves it as it was; a font object is taken over, and it also serves as the base font of a
    // new string. Sizes are rounded to a tenth, so that 21.6 compares exactly as JSON. The final
    // "undefined" shows that rtf is not a property of the object itself but is inherited.
    EXPECT_EQ(resultJSON(runBody(s(
                  "const r = new RichString('# Big\\n\\nsmall', {format: 'markdown'});"
                  "const size = font => Math.round(font.pointSize * 10) / 10;"
                  "const f = r.font; const before = [f.bold, f.italic, size(f), typeof f.familyName];"
                  "r.font = 'Courier'; r.font = 5; const unchanged = size(r.font);"
                  "const small = new RichString('x', {format: 'markdown', baseFont: f, paragraphSeparation: "
                  "'spacing'});"
                  "r.strikethrough = true;"
                  "const plain = new RichString('y', {format: 'markdown'}); plain.font = f;"
                  "return [before, unchanged, size(small.font), r.strikethrough, "
                  "r.rtf.includes('\\\\strike\\\\cf'),"
                  " plain.font.bold, size(plain.font), typeof Object.getOwnPropertyDescriptor(r, 'rtf')];"))),
              s("[[true,false,21.6,\"string\"],21.6,21.6,true,true,true,21.6,\"undefined\"]"));
    // Without a first character there is no font to read, so it is null, and setting
    // strike-through has nothing to act on and reads back as false. Both written forms are still
    // complete documents.
    EXPECT_EQ(
        resultJSON(runBody(s("const e = new RichString('', {format: 'markdown'}); e.strikethrough = true;"
                             " return [e.font, e.strikethrough, e.rtf.startsWith('{\\\\rtf1'),"
                             " e.html.includes('<html')];"))),
        s("[null,false,true,true]"));
    // Without options the source is read as RTF. The text has to survive into both output formats,
    // and the object has to identify itself as a RichString by its prototype and by its tag.
    EXPECT_EQ(resultJSON(runBody(s("const r = new RichString('{\\\\rtf1 Hello {\\\\b World}}');"
                                   " return [r.rtf.startsWith('{\\\\rtf1'), r.rtf.includes('World'),"
                                   " r.html.includes('Hello'), r instanceof RichString,"
                                   " Object.prototype.toString.call(r)];"))),
              s("[true,true,true,true,\"[object RichString]\"]"));
}
