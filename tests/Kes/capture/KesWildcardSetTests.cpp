#include "Kes/capture/KesWebUrlMatcher.h"
#include "Kes/capture/KesWildcardSet.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(KesWebUrlMatcher, ClassifiesRuleTexts)
{
    const struct {
        const char *rule;
        KesWebUrlMatcher::Type type;
        const char *canonical; // null for an invalid rule
    } cases[] = {
        {"example.com", KesWebUrlMatcher::Type::Domain, "example.com"},
        {"https://example.com", KesWebUrlMatcher::Type::Domain, "example.com"},
        {"http://example.com", KesWebUrlMatcher::Type::Domain, "example.com"},
        {"Example.COM", KesWebUrlMatcher::Type::Domain, "example.com"},
        {"intranet", KesWebUrlMatcher::Type::Host, "intranet"},
        {"192.168.1.10", KesWebUrlMatcher::Type::Host, "192.168.1.10"},
        {"example.com/docs", KesWebUrlMatcher::Type::Path, "example.com/docs"},
        {"example.com/", KesWebUrlMatcher::Type::Path, "example.com/"},
        {"example.com/A%20B", KesWebUrlMatcher::Type::Path, "example.com/A%20B"},
        {"Example.COM/Docs", KesWebUrlMatcher::Type::Path, "example.com/Docs"},
        {"example.com/a b", KesWebUrlMatcher::Type::Invalid, nullptr},
        {"", KesWebUrlMatcher::Type::Invalid, nullptr},
        {"ftp://example.com", KesWebUrlMatcher::Type::Invalid, nullptr},
        {"HTTPS://example.com", KesWebUrlMatcher::Type::Invalid, nullptr},
        {".example.com", KesWebUrlMatcher::Type::Invalid, nullptr},
        {"*.example.com", KesWebUrlMatcher::Type::Invalid, nullptr},
        {"example.com.", KesWebUrlMatcher::Type::Invalid, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const KesWebUrlMatcher matcher(s(c.rule));
        EXPECT_EQ(matcher.type(), c.type) << matcher.description().toStdString();
        EXPECT_EQ(matcher.originalString(), s(c.rule));
        EXPECT_EQ(matcher.isValid(), c.canonical != nullptr);
        if (c.canonical)
            EXPECT_EQ(matcher.canonicalString(), s(c.canonical));
        else
            EXPECT_TRUE(matcher.canonicalString().isNull());
    }
}

TEST(KesWebUrlMatcher, MatchesAddresses)
{
    const struct {
        const char *rule;
        const char *address;
        bool matches;
    } cases[] = {
        {"example.com", "https://example.com/page", true},
        {"example.com", "http://www.example.com", true},
        {"example.com", "https://a.b.example.com:8443/x?q#f", true},
        {"example.com", "https://badexample.com/", false},
        {"example.com", "https://example.com.evil.net/", false},
        {"example.com", "ftp://example.com/", false},
        {"example.com", "example.com/bare", true},
        {"example.com", "https://www.example.com/a|b c", true},
        // Hosts compare without regard to case, whichever side has the capitals.
        {"Example.COM", "https://example.com/", true},
        {"example.com", "https://WWW.EXAMPLE.com/", true},
        {"intranet", "http://intranet/wiki", true},
        {"intranet", "http://intranet.example.com/", false},
        {"10.0.0.1", "http://10.0.0.1:8080/", true},
        {"10.0.0.1", "http://110.0.0.1/", false},
        // Paths are plain, case-sensitive prefixes.
        {"example.com/docs", "https://example.com/docs/intro", true},
        {"example.com/docs", "https://example.com/docsearch", true},
        {"example.com/docs", "https://example.com/Docs", false},
        {"example.com/docs", "https://www.example.com/docs", false},
        {"Example.com/docs", "https://example.com/docs", true},
        {"example.com/", "https://example.com/", true},
        {"example.com/", "https://example.com", false},
        {"", "https://example.com/", false},
        {"*.example.com", "https://www.example.com/", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " ~ " + c.address);
        EXPECT_EQ(KesWebUrlMatcher(s(c.rule)).matches(s(c.address)), c.matches);
    }
}

// The settings store a rule's canonical form in place of what was typed: it must cover the same pages.
TEST(KesWebUrlMatcher, TheStoredFormMatchesThePagesTheTypedRuleMatches)
{
    const struct {
        const char *rule;
        const char *address;
    } cases[] = {
        {"example.com/Docs", "https://example.com/Docs/intro"},
        {"Example.COM/Docs", "https://example.com/Docs"},
        {"example.com/A%20B", "https://example.com/A%20B/c"},
        {"Example.com", "https://www.example.com/Page"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " ~ " + c.address);
        const KesWebUrlMatcher stored(KesWebUrlMatcher(s(c.rule)).canonicalString());
        EXPECT_TRUE(stored.matches(s(c.address))) << stored.description().toStdString();
    }
}

TEST(KesWebUrlMatcher, FixesThePrefix)
{
    EXPECT_EQ(KesWebUrlMatcher::fixPrefix(s("example.com")), s("https://example.com"));
    EXPECT_EQ(KesWebUrlMatcher::fixPrefix(s("http://example.com")), s("http://example.com"));
    EXPECT_TRUE(KesWebUrlMatcher::fixPrefix(s("file:///etc/passwd")).isNull());
    EXPECT_TRUE(KesWebUrlMatcher::fixPrefix(s("Http://example.com")).isNull());
    EXPECT_EQ(KesWebUrlMatcher(s("example.com/a")).description(),
              s("<KesWebUrlMatcher host=example.com path=/a type=path>"));
}

TEST(KesWildcardSet, EmptyListGivesNoSet)
{
    EXPECT_EQ(KesWildcardSet::create({}), nullptr);
}

TEST(KesWildcardSet, MatchesExactPrefixAndWebsiteEntries)
{
    const auto set = KesWildcardSet::create(
        {s("firefox"), s("org.gnome.*"), s("*"), s(";urlmatcher;example.com"), s(";urlmatcher;.bad")});
    ASSERT_NE(set, nullptr);
    const struct {
        const char *value;
        bool matches;
    } cases[] = {
        {"firefox", true},
        {"Firefox", false}, // exact entries respect case
        {"firefox-esr", false},
        {"org.gnome.TextEditor", true},
        {"ORG.GNOME.Terminal", true}, // prefixes do not
        {"org.gnomeish", false},
        {"chromium", false}, // "*" alone matches nothing
        {"", false},
        {"https://www.example.com/a", true},
        {"https://example.org/", false},
        {";urlmatcher;example.com", true}, // the entry itself stays a plain string
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(set->match(s(c.value)), c.matches);
    }
    EXPECT_FALSE(set->match(QString()));
    EXPECT_TRUE(set->matchSet({s("AXGroup"), s("firefox")}));
    EXPECT_FALSE(set->matchSet({s("AXGroup"), s("AXWindow")}));
    EXPECT_FALSE(set->matchSet({}));
    EXPECT_EQ(set->urlMatchers().size(), 1u) << "invalid website rules are left out";
    EXPECT_EQ(set->description().toStdString(),
              "firefox +wild: org.gnome.*, * +weburl: <KesWebUrlMatcher host=example.com path= type=domain>");
}

} // namespace
