/*
 * Checks how a rule built from a dictionary answers for policies and how many of its tests a
 * manifest passes. A manifest describes one situation; the rule expands macros in its lists, turns
 * each usable key into a block and counts the blocks that hold, with one failing block bringing
 * the count to 0. The count thus tells both whether a rule matches and how specific it is. Rules
 * made from the user's application and website lists go through the same evaluation.
 */
#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/capture/KesPolicyRule.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

KesPolicyManifest pageManifest(const char *site = "https://example.com/a")
{
    return KesPolicyManifest(s("drag"), s("firefox"), s(site), s("AXStaticText"), s(""),
                             {s("AXWebArea"), s("AXWindow")}, {s("ibeam")});
}

// The macro stands for two applications, so a rule naming :browsers: must end up with both names
// in its App block.
std::shared_ptr<const KesMacros> testMacros()
{
    return std::make_shared<const KesMacros>(
        QVariantMap{{s(":browsers:"), QStringList{s("firefox"), s("chromium")}}});
}

TEST(KesPolicyManifest, EqualityHashAndDescription)
{
    const KesPolicyManifest a = pageManifest();
    const KesPolicyManifest b = pageManifest();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, a.manifestWithSite(s("https://example.org/")));
    EXPECT_EQ(a.manifestWithSite(s("https://example.org/")).site(), s("https://example.org/"));
    EXPECT_EQ(a.description(),
              s("[app:firefox][trigger:drag][cursors:ibeam][role:AXStaticText][subrole:][parents:AXWebArea, "
                "AXWindow]"));

    const KesPolicyManifest app = KesPolicyManifest::forApp(s("gedit"));
    EXPECT_EQ(app.description(), s("[app:gedit]"));
    // QString compares a null and an empty string as equal, so isNull() has to be asked
    // separately.
    EXPECT_TRUE(app.site().isEmpty() && !app.site().isNull());
    EXPECT_EQ(KesPolicyManifest::forApp(QString()).app(), s(""));
}

TEST(KesPolicyRule, BuildsAnswersTestsAndDescription)
{
    // QVariantMap sorts its keys, which puts the "!" ones first, yet the blocks come out by field,
    // with the plain App test before its negation. The unknown key Ignored and the number under
    // Site produce no block.
    const KesPolicyRule rule(
        QVariantMap{{s("Policy"), QStringList{s("probe"), s("deny-probe"), s("deny-grab-*"), s("discover"),
                                              s("no-such-policy")}},
                    {s("!Cursor"), s("busy")},
                    {s("App"), s(":browsers:")},
                    {s("Role"), QStringList{s("AXStaticText")}},
                    {s("!App"), s("chromium")},
                    {s("Ignored"), s("x")},
                    {s("Site"), 5}},
        testMacros());
    EXPECT_EQ(rule.answerFor(s("probe")), false) << "deny wins over allow";
    EXPECT_EQ(rule.answerFor(s("discover")), true);
    // The wildcard deny-grab-* covers these names by their common prefix, so one entry refuses all
    // three.
    EXPECT_EQ(rule.answerFor(s("grab-kb")), false);
    EXPECT_EQ(rule.answerFor(s("grab-pb")), false);
    EXPECT_EQ(rule.answerFor(s("grab-blind")), false);
    EXPECT_EQ(rule.answerFor(s("app")), std::nullopt);
    // All five entries are kept, the unknown name and the wildcard included.
    EXPECT_EQ(rule.policy().size(), 5);

    ASSERT_EQ(rule.blocks().size(), 4u);
    EXPECT_EQ(rule.blocks()[0].field, KesPolicyRule::Field::App);
    EXPECT_FALSE(rule.blocks()[0].negated);
    EXPECT_EQ(rule.blocks()[1].field, KesPolicyRule::Field::App);
    EXPECT_TRUE(rule.blocks()[1].negated);
    EXPECT_EQ(rule.blocks()[2].field, KesPolicyRule::Field::Role);
    EXPECT_EQ(rule.blocks()[3].field, KesPolicyRule::Field::Cursor);
    EXPECT_EQ(rule.description(),
              s("RULE:[Policy: probe, deny-probe, discover, no-such-policy +wild: deny-grab-*][App: firefox, "
                "chromium][!App: chromium][Role: AXStaticText][!Cursor: busy]"));

    // firefox is in the expanded list and is not chromium, the role is equal and ibeam is not
    // busy, so four tests hold.
    EXPECT_EQ(rule.evaluateWithManifest(pageManifest()), 4u);
    const KesPolicyManifest chromium(s("drag"), s("chromium"), s(""), s("AXStaticText"), s(""), {},
                                     {s("ibeam")});
    // chromium passes the App block through the macro but fails !App, and that one failure cancels
    // the other three.
    EXPECT_EQ(rule.evaluateWithManifest(chromium), 0u);
    const KesPolicyManifest busy(s("drag"), s("firefox"), s(""), s("AXStaticText"), s(""), {}, {s("busy")});
    EXPECT_EQ(rule.evaluateWithManifest(busy), 0u);
}

TEST(KesPolicyRule, EvaluatesEachTestOnItsField)
{
    // The count is the number of passed tests, or 0 once one fails or there are none. A missing
    // value fails its test in either direction, so a negated site rule does not match an
    // application-only manifest. An entry ending in * ignores case while a whole name respects it:
    // FIRE* matches firefox, Firefox does not.
    const struct {
        const char *name;
        QVariantMap rule;
        KesPolicyManifest manifest;
        unsigned count;
    } cases[] = {
        {"site rule on an application-only manifest",
         {{s("Site"), s(";urlmatcher;example.com")}},
         KesPolicyManifest::forApp(s("firefox")),
         0},
        {"negated site rule on an application-only manifest",
         {{s("!Site"), s(";urlmatcher;example.com")}},
         KesPolicyManifest::forApp(s("firefox")),
         0},
        {"site rule on a page", {{s("Site"), s(";urlmatcher;example.com")}}, pageManifest(), 1},
        {"negated site rule on another page",
         {{s("!Site"), s(";urlmatcher;example.org")}},
         pageManifest(),
         1},
        {"trigger", {{s("Trigger"), s("drag")}, {s("App"), s("firefox")}}, pageManifest(), 2},
        {"contained in role", {{s("ContainedInRole"), s("AXWebArea")}}, pageManifest(), 1},
        {"negated contained in role", {{s("!ContainedInRole"), s("AXWebArea")}}, pageManifest(), 0},
        {"empty subrole fails a negated test", {{s("!SubRole"), s("AXSecureTextField")}}, pageManifest(), 0},
        {"prefix in any case", {{s("App"), s("FIRE*")}}, pageManifest(), 1},
        {"exact entry respects case", {{s("App"), s("Firefox")}}, pageManifest(), 0},
        {"no tests", {{s("Policy"), s("probe")}}, pageManifest(), 0},
        {"list empty after expansion", {{s("App"), QStringList()}}, pageManifest(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesPolicyRule(c.rule, testMacros()).evaluateWithManifest(c.manifest), c.count);
    }
}

TEST(KesPolicyRule, UserListDictionaries)
{
    const KesPolicyManifest gedit = KesPolicyManifest::forApp(s("gedit"));
    const KesPolicyManifest kate = KesPolicyManifest::forApp(s("kate"));

    const KesPolicyRule exclude(KesAppListRuleDictionary({s("gedit")}, false), nullptr);
    EXPECT_EQ(exclude.answerFor(s("app")), false);
    EXPECT_EQ(exclude.evaluateWithManifest(gedit), 1u);
    EXPECT_EQ(exclude.evaluateWithManifest(kate), 0u);

    // The list is the same but the test is negated: the listed gedit gives 0 and the unlisted kate
    // gives 1, so the refusal falls on what is not listed.
    const KesPolicyRule include(KesAppListRuleDictionary({s("gedit")}, true), nullptr);
    EXPECT_EQ(include.evaluateWithManifest(gedit), 0u);
    EXPECT_EQ(include.evaluateWithManifest(kate), 1u);

    // Without names there is no block to pass, so the count stays 0 and the rule cannot take
    // effect.
    const KesPolicyRule emptyInclude(KesAppListRuleDictionary({}, true), nullptr);
    EXPECT_TRUE(emptyInclude.blocks().empty());
    EXPECT_EQ(emptyInclude.evaluateWithManifest(kate), 0u);

    // The empty entry is kept as a pattern without a host, and the last check below shows that it
    // does not match every page.
    const QVariantMap websites = KesWebsiteListRuleDictionary({s("example.com"), s("")});
    EXPECT_EQ(websites.value(s("Site")).toStringList(),
              (QStringList{s(";urlmatcher;example.com"), s(";urlmatcher;")}));
    const KesPolicyRule site(websites, nullptr);
    EXPECT_EQ(site.answerFor(s("site")), false);
    EXPECT_EQ(site.evaluateWithManifest(pageManifest("https://www.example.com/")), 1u);
    EXPECT_EQ(site.evaluateWithManifest(pageManifest("https://example.org/")), 0u);
}

} // namespace
