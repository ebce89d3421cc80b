// The HTML conversions of the built-in module "_utils" (js/src/_utils/html.ts) behind `input.html`,
// `input.xhtml`, `input.markdown`, `util.cleanHtml` and `util.htmlToMarkdown`, called as native code calls
// them.

#include "Kes/runtime/KesJSHelper.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Both pointers are borrowed from literals and must not be null, since the output is turned into a
// std::string.
struct Case {
    const char *input, *output;
};

// Calls the named function once per row, with the row's input first and then the arguments in
// `extra`, which are the same for all rows. A mismatch also prints the helper's last error, which
// tells a failed call from a wrong conversion.
void expectConversions(const char *function, std::initializer_list<Case> cases,
                       const QVariantList &extra = {})
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        QVariantList arguments{s(c.input)};
        arguments.append(extra);
        EXPECT_EQ(KesJSHelper::callStringFunction(s(function), arguments).toStdString(),
                  std::string(c.output))
            << KesJSHelper::lastError().toStdString();
    }
}

} // namespace

// Elements go in different ways: a span is dropped but its text stays, while a script or style
// takes its content with it. A link with a javascript: address stays as an element without href.
TEST(KesUtilsHtmlTests, CleaningKeepsTheTextsStructureAndNothingThatRuns)
{
    expectConversions(
        "cleanHtml",
        {
            {"<p class=\"x\" onclick=\"evil()\">Hi <span "
             "style=\"color:red\">there</span><script>alert(1)</script></p>",
             "<p>Hi there</p>"},
            {"<a href=\"javascript:alert(1)\">x</a><a href=\"https://e.com/?a=1&amp;b=2\" "
             "target=\"_blank\">y</a>",
             "<a>x</a><a href=\"https://e.com/?a=1&amp;b=2\">y</a>"},
            {"<html><head><title>T</title><style>p{}</style></head><body><h1>T</h1><ul><li>a<li>b</ul></"
             "body></html>",
             "<h1>T</h1><ul><li>a</li><li>b</li></ul>"},
            {"<img src=\"x.png\" alt=\"a\"><img src=\"data:text/html,evil\"><iframe src=\"x\">in</iframe>",
             "<img src=\"x.png\" alt=\"a\">"},
            {"1 < 2 &amp; 3 &#x263A; <!-- gone -->", "1 &lt; 2 &amp; 3 \u263a"},
            {"", ""},
        });
    // XHTML output closes what was left open and writes br and img with " />". The attribute in
    // single quotes is written in double ones, so its inner quote must become &quot;.
    expectConversions(
        "renderXhtml",
        {
            {"<p>a<br>b<img src=\"x\" alt='q\"'></p>", "<p>a<br />b<img src=\"x\" alt=\"q&quot;\" /></p>"},
            {"<ul><li>a<li>b</ul><p>open", "<ul><li>a</li><li>b</li></ul><p>open</p>"},
        });
}

TEST(KesUtilsHtmlTests, MarkdownOfHtmlAndOfPlainText)
{
    // Characters that Markdown would read as markup are escaped where they are text: * and _ in a
    // paragraph, | in a table cell.
    expectConversions(
        "htmlToMarkdown",
        {
            {"<h2>Title</h2><p>Some <b>bold</b> and <i>it</i> with <a href=\"https://e.com/x\">a "
             "link</a>.</p>",
             "## Title\n\nSome **bold** and *it* with [a link](https://e.com/x).\n"},
            {"<ul><li>one</li><li>two<ul><li>deep</li></ul></li></ul><ol start=\"3\"><li>three</li></ol>",
             "- one\n- two\n  - deep\n\n3. three\n"},
            {"<pre><code>let x = 1;\n  indented</code></pre>", "```\nlet x = 1;\n  indented\n```\n"},
            {"<blockquote><p>quoted</p></blockquote>\n  <p>a*b_c</p>", "> quoted\n\na\\*b\\_c\n"},
            {"<table><tr><th>h</th><th>i</th></tr><tr><td>1</td><td>2|3</td></tr></table>",
             "| h | i |\n| --- | --- |\n| 1 | 2\\|3 |\n"},
            {"line<br>break", "line  \nbreak\n"},
            {"<script>x()</script>", ""},
        });
    // Without preformatting a single line break must survive as two trailing spaces, and a # that
    // starts a line is escaped so that it makes no heading.
    expectConversions("markdownOfPlainText",
                      {{"a*b\n# not heading\n\nnext", "a\\*b  \n\\# not heading\n\nnext\n"}},
                      {QVariantMap{{s("preformatted"), false}}});
    // The fence must be longer than any run of backticks inside: the text has three, so the fence
    // has four.
    expectConversions("markdownOfPlainText", {{"code ```", "````\ncode ```\n````\n"}},
                      {QVariantMap{{s("preformatted"), true}}});
}
