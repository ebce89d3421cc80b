#include "XVKit/XVHTMLUtils.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <gtest/gtest.h>

namespace {

using Links = QList<QVariantMap>;

QVariantMap link(const QString &href, const QString &text)
{
    return {{XVHTMLLinkHrefKey, href}, {XVHTMLLinkTextKey, text}};
}

TEST(XVHTMLUtils, ExtractsAnchorsInDocumentOrder)
{
    const struct {
        const char *name;
        QString html;
        Links links;
    } cases[] = {
        {"text split by an inner element",
         R"(<p><a href="https://x.example/a">Hello <b>bold</b> world</a></p>)",
         {link("https://x.example/a", "Hello bold world")}},
        {"image only", R"(<a href="/pic"><img src="i.png" alt="alt text"></a>)", {}},
        {"two href attributes", R"(<a href="first" href="second">t</a>)", {link("first", "t")}},
        {"no href", R"(<a name="anchor">named</a>)", {}},
        {"href without a value", R"(<a href>bare</a>)", {}},
        {"empty href", R"(<a href="">empty</a>)", {link("", "empty")}},
        {"written as is", R"(<a href="../up?x=1&amp;y=2">rel</a>)", {link("../up?x=1&y=2", "rel")}},
        {"untrimmed", "<a href=\"w\">  spaced\n  out </a>", {link("w", "  spaced\n  out ")}},
        {"upper-case markup", R"(<A HREF="X">Shout</A>)", {link("X", "Shout")}},
        {"non-ASCII",
         "<a href=\"/gr%C3%BC%C3%9Fe\">Grüße 😀 &eacute;</a>",
         {link("/gr%C3%BC%C3%9Fe", "Grüße 😀 é")}},
        {"nested anchors",
         R"(<a href="outer">out <span><a href="inner">in</a></span> tail</a>)",
         {link("outer", "out in tail"), link("inner", "in")}},
        {"several with comments and scripts between",
         R"(<!-- c --><ul><li><a href="1">one<script>var a = 1;</script></a></li>)"
         R"(<li><a href="2">two<!-- hidden --></a></li></ul><a href="3">three</a>)",
         {link("1", "one"), link("2", "two"), link("3", "three")}},
        {"no markup at all", "just text", {}},
        {"white space only", " \n ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedRecordingSystemLog log;
        EXPECT_EQ(XVHTMLUtils::extractLinks(c.html), c.links);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }
    EXPECT_TRUE(XVHTMLUtils::extractLinks(QString()).isEmpty());
    EXPECT_TRUE(XVHTMLUtils::extractLinks(QStringLiteral("")).isEmpty());
}

TEST(XVHTMLUtils, DeepNestingNeitherExhaustsTheStackNorLosesShallowLinks)
{
    // Within the parser's nesting limit (256 levels) the deepest anchor is found.
    constexpr int kModerateDepth = 250;
    QString moderate = QStringLiteral("<body>");
    for (int i = 0; i < kModerateDepth; ++i)
        moderate += QStringLiteral("<div>");
    moderate += QStringLiteral(R"(<a href="deep">bottom</a>)");
    EXPECT_EQ(XVHTMLUtils::extractLinks(moderate), Links{link("deep", "bottom")});

    // Far beyond it the parser stops reading, but what came before is still found.
    constexpr int kExtremeDepth = 100000;
    QString extreme = QStringLiteral(R"(<a href="before">b</a>)");
    extreme.reserve(extreme.size() + kExtremeDepth * 11 + 64);
    for (int i = 0; i < kExtremeDepth; ++i)
        extreme += QStringLiteral("<span>");
    extreme += QStringLiteral(R"(<a href="deep">bottom</a>)");
    for (int i = 0; i < kExtremeDepth; ++i)
        extreme += QStringLiteral("</span>");
    const Links links = XVHTMLUtils::extractLinks(extreme);
    ASSERT_FALSE(links.isEmpty());
    EXPECT_EQ(links.first(), link("before", "b"));
}

TEST(XVHTMLUtils, UrlStringHasScheme)
{
    const struct {
        QString text;
        bool hasScheme;
    } cases[] = {
        {"https://example.com", true},
        {"mailto:a@example.com", true},
        {"x-app+v1.2:thing", true},
        {"a:", true},
        {"HTTP://example.com", false},
        {"Https://x", false},
        {"/relative/path", false},
        {"relative/path:x", false},
        {"../up", false},
        {":nothing", false},
        {" http://x", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(XVHTMLUtils::urlstrHasScheme(c.text), c.hasScheme);
    }
}

} // namespace
