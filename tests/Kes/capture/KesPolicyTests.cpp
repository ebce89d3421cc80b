/*
 * Asks policies about applications, pages and text fields, and checks both the answer and the
 * identifier of the rule that gave it. Configuration rules come from small maps written in the
 * tests or from the shipped property lists, while the user's lists reach the policy through a
 * rules controller whose defaults live in memory. In the fixture an observer carries controller
 * changes to the policy, which then reloads its rules and must forget older answers. The tests of
 * the shared instances replace process-wide state, so that state has to be installed before the
 * first question and cleared at the end.
 */
#include "Kes/capture/KesPolicy.h"

#include "Kes/capture/KesMacros.h"
#include "Kes/capture/KesRulesController.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesLogger.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include <QCoreApplication>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds the dictionary form that a configuration rule has. The policy is a single string here; a
// test that needs several names replaces the entry with a list.
QVariantMap rule(const char *policy, std::initializer_list<std::pair<const char *, QVariant>> tests)
{
    QVariantMap dictionary{{s("Policy"), s(policy)}};
    for (const auto &[key, value] : tests)
        dictionary.insert(s(key), value);
    return dictionary;
}

// The site is empty, so a rule with a Site test cannot match this manifest. The trigger, role and
// cursor are the values that the tie tests below count on.
KesPolicyManifest editorManifest(const char *app = "gedit")
{
    return KesPolicyManifest(s("drag"), s(app), s(""), s("AXTextArea"), s(""), {s("AXWindow")}, {s("xterm")});
}

class KesPolicyTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with empty stored
    // lists.
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<KesRulesController> m_controller;

    void SetUp() override
    {
        // The defaults must be installed first, because the controller is built from
        // XVDefaults::defaultsController() in the next step. The identity function stands in for
        // the lookup of display names, which is why a later message reads "gedit is excluded" with
        // the bare identifier.
        XVDefaults::setDefaultsForTesting(m_defaults);
        m_controller = std::make_shared<KesRulesController>(XVDefaults::defaultsController(),
                                                            [](const QString &app) { return app; });
    }
    void TearDown() override
    {
        // The controller goes while the defaults it was built on are still installed.
        m_controller.reset();
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    // A policy over the section that follows the controller as the shared one does.
    std::shared_ptr<KesPolicy> makePolicy(const QVariantMap &section,
                                          std::shared_ptr<const KesMacros> macros = nullptr)
    {
        auto policy = std::make_shared<KesPolicy>(section, std::move(macros), m_controller);
        // Loads the lists as they stand now. The observer is added further down and reports later
        // changes, so a test can fill the defaults before it makes the policy.
        policy->reloadAppRules();
        policy->reloadWebsiteRules();
        // The controller keeps this callback, and a shared pointer in it would keep the policy
        // alive for as long as the controller. Once the policy is gone, lock() gives null and the
        // call does nothing. Any change other than the websites list reloads the application
        // rules, a change of list mode included.
        m_controller->addChangeObserver([weak =
                                             std::weak_ptr<KesPolicy>(policy)](KesRulesController::Change c) {
            if (const auto p = weak.lock())
                c == KesRulesController::Change::WebsitesList ? p->reloadWebsiteRules() : p->reloadAppRules();
        });
        return policy;
    }
};

TEST_F(KesPolicyTest, MostSpecificRuleDecidesAndAllowWinsTies)
{
    // QVariantMap iterates in key order, so the letter in front of each identifier fixes the
    // configuration order that ties depend on.
    const QVariantMap section{
        // Two tests each, one allowing, one denying: visited deny first ("a" sorts before "b").
        {s("a-deny"), rule("deny-probe", {{"App", s("gedit")}, {"Role", s("AXTextArea")}})},
        {s("b-allow"), rule("probe", {{"App", s("gedit")}, {"Trigger", s("drag")}})},
        {s("c-allow-too"), rule("probe", {{"App", s("gedit")}, {"Cursor", s("xterm")}})},
        // Three tests denying beat one test allowing.
        {s("d-deny3"),
         rule("deny-discover", {{"App", s("gedit")}, {"Role", s("AXTextArea")}, {"Trigger", s("drag")}})},
        {s("e-allow1"), rule("discover", {{"App", s("gedit")}})},
        {s("f-no-tests"), rule("deny-archive", {})},
        {s("g-not-a-dictionary"), s("deny-app")},
        {s("h-no-policy"), rule("nothing-known", {{"App", s("gedit")}})},
        {s("i-use-ax"), rule("browser-address-bar-use-ax", {{"App", s("gedit")}})},
    };
    auto policy = makePolicy(section);

    // All three probe rules pass two tests, so the allowing ones win the tie. The fallback is
    // false, so the true answer must come from a rule.
    EXPECT_TRUE(policy->checkPolicy(s("probe"), false, editorManifest()));
    EXPECT_EQ(policy->lastDecidingRule(), s("b-allow")) << "the first allowing rule in configuration order";
    // Three passed tests beat one, so the preference for allowing does not come into play: it
    // settles ties between equal counts.
    EXPECT_FALSE(policy->checkPolicy(s("discover"), true, editorManifest()));
    EXPECT_EQ(policy->lastDecidingRule(), s("d-deny3"));
    // A rule without tests counts 0 and cannot match, so deny-archive has no effect and the
    // caller's fallback is returned.
    EXPECT_TRUE(policy->checkPolicy(s("archive"), true, editorManifest()));
    EXPECT_EQ(policy->lastDecidingRule(), s("fallback"));

    for (const QString &name : KesPolicyRule::policyIdentifiers())
        for (const auto &[id, r] : policy->rulesForPolicy(name))
            EXPECT_NE(id, s("h-no-policy")) << "a rule answering nothing is filed nowhere";
    EXPECT_EQ(policy->rulesForPolicy(s("browser-address-bar-use-ax")).size(), 1u);
    // The entry g-not-a-dictionary holds the bare string deny-app; a third rule here would mean
    // that it had been taken for a rule.
    EXPECT_TRUE(policy->rulesForPolicy(s("app")).size() == 2u) << "only the two user application sets";
}

TEST_F(KesPolicyTest, DeciderDoesNotDependOnHashOrder)
{
    // Equally specific rules under identifiers that hash differently each round: the decider is always the
    // first allowing rule, or with only denying ones the first denying rule, in configuration order.
    for (int round = 0; round < 20; ++round) {
        QVariantMap section;
        for (int i = 0; i < 12; ++i) {
            // Odd numbers allow probe and even ones deny it, six rules each with one test, so
            // every round is a tie.
            QVariantMap r = rule(i % 2 ? "probe" : "deny-probe", {{"App", s("gedit")}});
            r.insert(s("Policy"), QStringList{r.value(s("Policy")).toString(), s("deny-discover")});
            // The number is padded to two digits so that text order equals numeric order;
            // unpadded, r10 would sort before r2. The suffix changes with the round and with it
            // the hash of the identifier, but not the order: round 2 gives r00-15838, r01-15838
            // and so on.
            section.insert(QStringLiteral("r%1-%2").arg(i, 2, 10, QLatin1Char('0')).arg(round * 7919), r);
        }
        auto policy = makePolicy(section);
        EXPECT_TRUE(policy->checkPolicy(s("probe"), false, editorManifest()));
        // r00 comes first but denies, so the lowest odd number decides.
        EXPECT_EQ(policy->lastDecidingRule(), QStringLiteral("r01-%1").arg(round * 7919));
        // All twelve rules deny discover, so with no allowing rule in the tie the very first one
        // decides.
        EXPECT_FALSE(policy->checkPolicy(s("discover"), true, editorManifest()));
        EXPECT_EQ(policy->lastDecidingRule(), QStringLiteral("r00-%1").arg(round * 7919));
    }
}

TEST_F(KesPolicyTest, FallbackIsNotCachedButTheNullAnswerIs)
{
    auto policy = makePolicy({{s("only-kate"), rule("deny-probe", {{"App", s("kate")}})}});
    // The same question is asked twice with opposite fallbacks. Had the first result been stored
    // as true, the second call would return true as well.
    EXPECT_TRUE(policy->checkPolicy(s("probe"), true, editorManifest()));
    EXPECT_EQ(policy->lastDecidingRule(), s("fallback"));
    EXPECT_FALSE(policy->checkPolicy(s("probe"), false, editorManifest())) << "each caller's own fallback";
    EXPECT_EQ(policy->lastDecidingRule(), s("fallback"));
    // The missing value means that no rule matched, which leaves each caller free to apply its own
    // fallback.
    EXPECT_EQ(policy->cachedEvaluatePolicy(s("probe"), editorManifest()), std::nullopt);

    EXPECT_FALSE(policy->checkPolicy(s("probe"), true, editorManifest("kate")));
    EXPECT_EQ(policy->lastDecidingRule(), s("only-kate"));
    // A cached answer names its decider again.
    EXPECT_TRUE(policy->checkPolicy(s("probe"), true, editorManifest()));
    EXPECT_FALSE(policy->checkPolicy(s("probe"), true, editorManifest("kate")));
    // The gedit question in between set the last decider to the fallback, so an answer from the
    // cache has to set it again.
    EXPECT_EQ(policy->lastDecidingRule(), s("only-kate"));
    // A policy no rule answers.
    EXPECT_TRUE(policy->checkPolicy(s("formatting"), true, editorManifest()));
    EXPECT_EQ(policy->lastDecidingRule(), s("fallback"));
}

TEST_F(KesPolicyTest, UserListChangesInvalidateTheCache)
{
    // For code both tests hold and the count is 2, one more than a rule from the user's list can
    // reach with its single App test.
    auto policy =
        makePolicy({{s("allow-code-editing"), rule("app", {{"App", s("code")}, {"!App", s("gedit")}})}});
    const auto logger = KesLogger::scopedLogger();
    EXPECT_TRUE(policy->checkPolicy(s("app"), true, KesPolicyManifest::forApp(s("gedit")), logger.get()));
    // A fallback is not a decision, so nothing is logged for it.
    EXPECT_FALSE(logger->params().contains(s("decision")));

    // The change travels through the observer to reloadAppRules(). The gedit question was already
    // answered above, so the refusal below shows that the reload dropped the old result.
    m_controller->addApps({s("gedit"), s("code")});
    EXPECT_FALSE(policy->checkPolicy(s("app"), true, KesPolicyManifest::forApp(s("gedit")), logger.get()));
    EXPECT_EQ(policy->lastDecidingRule(), s("user-apps-list"));
    // The parts are the policy, the answer as 0 or 1, the deciding rule and the description of the
    // manifest.
    EXPECT_EQ(logger->params().value(s("decision")), s("app 0 user-apps-list [app:gedit]"));
    // code is on the user's list too, but the configuration rule passes two tests against one and
    // overrides the refusal.
    EXPECT_TRUE(policy->checkPolicyForApp(s("app"), true, s("code"))) << "a more specific rule allows";
    EXPECT_EQ(policy->lastDecidingRule(), s("allow-code-editing"));
    EXPECT_EQ(m_controller->denyDecisionStringForApp(s("gedit")), s("gedit is excluded"));

    // Include mode: every application not listed is refused, also ones no configuration rule names.
    m_controller->setAppsListMode(s("include"));
    // gedit is listed, so the negated test of the user's rule fails, and the configuration rule
    // does not cover gedit either. The fallback answers.
    EXPECT_TRUE(policy->checkPolicyForApp(s("app"), true, s("gedit")));
    EXPECT_FALSE(policy->checkPolicyForApp(s("app"), true, s("kate")));
    m_controller->removeApps({s("gedit"), s("code")});
    EXPECT_TRUE(policy->checkPolicyForApp(s("app"), true, s("kate")))
        << "an empty include list refuses nothing";

    const KesPolicyManifest page = KesPolicyManifest(s("drag"), s("firefox"), s("https://news.example.com/a"),
                                                     s("AXStaticText"), s(""), {}, {});
    EXPECT_TRUE(policy->checkPolicy(s("site"), true, page));
    // The entry differs in case from the page's host and names its parent domain, yet it must
    // match news.example.com.
    m_controller->addWebsites({s("Example.com")});
    EXPECT_FALSE(policy->checkPolicy(s("site"), true, page));
    EXPECT_EQ(policy->lastDecidingRule(), s("user-websites-list"));
    // Removal uses the same spelling as the addition, and it has to clear the cached refusal as
    // well as the rule.
    m_controller->removeWebsites({s("Example.com")});
    EXPECT_TRUE(policy->checkPolicy(s("site"), true, page));
}

TEST_F(KesPolicyTest, IncompatibleAppsAreRefused)
{
    // Written before the policy exists, so the first load of the application rules already finds
    // the entry.
    m_defaults->setObject(QVariantList{s("oldapp")}, KesIncompatibleAppsKey);
    auto policy = makePolicy({});
    EXPECT_FALSE(policy->checkPolicyForApp(s("app"), true, s("oldapp")));
    EXPECT_EQ(policy->lastDecidingRule(), s("incompatible-apps-list"));
    // The application is now on both lists and the override wins. The test asks for no reload; the
    // change in the defaults alone has to undo the refusal that was just given.
    m_defaults->setObject(QVariantList{s("oldapp")}, KesIncompatibleAppsOverrideKey);
    EXPECT_TRUE(policy->checkPolicyForApp(s("app"), true, s("oldapp")));
}

// The shipped rules asked about the situations a user meets every day.
TEST_F(KesPolicyTest, ShippedPolicyAnswersSampleSituations)
{
    // The path is relative to the directory of the test program, so the shipped files have to lie
    // in share/kestrix beside that directory.
    const QString resources = QCoreApplication::applicationDirPath() + s("/../share/kestrix/");
    const QVariantMap ui = platform::PropertyList::readFile(resources + s("Config-UI.plist")).toMap();
    const QVariantMap policySection = platform::PropertyList::readFile(resources + s("Config-Policy.plist"))
                                          .toMap()
                                          .value(s("Policy"))
                                          .toMap();
    // An empty section would leave just the fallbacks, and the cases whose expected answer equals
    // their fallback would pass without testing a rule. The test therefore stops here.
    ASSERT_FALSE(policySection.isEmpty());
    // The macros are in the UI file, not in the policy file. Without them a rule that names a
    // group of applications would not be expanded to its members.
    auto policy = makePolicy(policySection, std::make_shared<const KesMacros>(ui.value(s("Macros")).toMap()));

    const KesPolicyManifest editor(s("drag"), s("org.gnome.TextEditor"), s(""), s("AXTextArea"), s(""),
                                   {s("AXScrollArea"), s("AXWindow"), s("AXApplication")}, {s("xterm")});
    const KesPolicyManifest terminal(s("drag"), s("org.gnome.Terminal"), s(""), s("AXTerminal"), s(""),
                                     {s("AXWindow"), s("AXApplication")}, {s("xterm")});
    const KesPolicyManifest page(s("drag"), s("firefox"), s("https://en.example.org/wiki/Kestrel"),
                                 s("AXStaticText"), s(""), {s("AXParagraph"), s("AXWebArea"), s("AXWindow")},
                                 {s("xterm")});
    // This manifest and pageField both describe a text field in a browser. What tells them apart
    // is the surroundings: a toolbar and no site here, a web area and a site there.
    const KesPolicyManifest addressBar(s("single"), s("chromium"), s(""), s("AXTextField"), s(""),
                                       {s("AXToolbar"), s("AXWindow")}, {s("xterm")});
    const KesPolicyManifest pageField(s("single"), s("google-chrome"), s("https://example.org/form"),
                                      s("AXTextField"), s(""), {s("AXForm"), s("AXWebArea")}, {s("xterm")});
    // The role is that of an ordinary text field, so the subrole is what marks it as a password
    // field.
    const KesPolicyManifest password(s("drag"), s("firefox"), s("https://example.org/login"),
                                     s("AXTextField"), s("AXSecureTextField"),
                                     {s("AXWebArea"), s("AXWindow")}, {s("xterm")});
    const KesPolicyManifest menu(s("drag"), s("code"), s(""), s("AXMenuItem"), s(""), {s("AXMenu")},
                                 {s("left_ptr")});

    // Where fallback and answer differ, a rule must have decided; where they are equal, the
    // fallback may have answered. The manifest is a reference: braces around an aggregate extend
    // the life of the forApp() temporaries to that of the array, whereas a constructor taking the
    // reference would leave it dangling.
    const struct {
        const char *situation;
        const KesPolicyManifest &manifest;
        const char *policy;
        bool fallback;
        bool answer;
    } cases[] = {
        {"editor: app", editor, "app", true, true},
        {"editor: probe", editor, "probe", true, true},
        {"editor: discover", editor, "discover", true, true},
        {"editor: copy by shortcut", editor, "grab-kb", false, true},
        {"editor: copy blindly", editor, "grab-blind", false, true},
        {"editor: paste assumed", editor, "assume-paste", false, true},
        {"editor: not an address bar", editor, "browser-address-bar", false, false},
        {"terminal: app", terminal, "app", true, true},
        {"terminal: probe", terminal, "probe", true, true},
        {"terminal: no Ctrl+C", terminal, "grab-kb", false, false},
        {"terminal: no blind Ctrl+C", terminal, "grab-blind", false, false},
        {"terminal: no paste assumed", terminal, "assume-paste", false, false},
        {"emacs: no Ctrl+C", KesPolicyManifest::forApp(s("emacs")), "grab-blind", false, false},
        {"xterm: no Ctrl+C", KesPolicyManifest::forApp(s("xterm")), "grab-kb", false, false},
        {"page: app", page, "app", true, true},
        {"page: site", page, "site", true, true},
        {"page: probe", page, "probe", true, true},
        {"page: copy by shortcut", page, "grab-kb", false, true},
        {"page: not an address bar", page, "browser-address-bar", false, false},
        {"address bar", addressBar, "browser-address-bar", false, true},
        {"text field in a page is no address bar", pageField, "browser-address-bar", false, false},
        {"password: probe", password, "probe", true, false},
        {"password: discover", password, "discover", true, false},
        {"menu item: probe", menu, "probe", true, false},
        {"password manager", KesPolicyManifest::forApp(s("org.keepassxc.KeePassXC")), "app", true, false},
        {"password manager: no shortcut copy", KesPolicyManifest::forApp(s("keepassxc")), "grab-kb", false,
         false},
        {"itself", KesPolicyManifest::forApp(s("com.harrowind.kestrix")), "app", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        // Grab and paste policies are asked by application, the others with the event's manifest.
        const QString name = s(c.policy);
        const bool byApp = name.startsWith(s("grab-")) || name == s("assume-paste") || name == s("app");
        // Keeps just the application, so the role, site and cursor of the situation cannot
        // influence these answers. For "terminal: no Ctrl+C" the question is about
        // org.gnome.Terminal alone.
        const KesPolicyManifest asked = byApp ? KesPolicyManifest::forApp(c.manifest.app()) : c.manifest;
        EXPECT_EQ(policy->checkPolicy(name, c.fallback, asked), c.answer)
            << policy->lastDecidingRule().toStdString();
    }
}

} // namespace

namespace {

// The shared policy follows the shipped configuration and the shared rules controller, and keeps the
// user's rules across a configuration change.
TEST(KesPolicyShared, FollowsTheUserListsAcrossConfigurationChanges)
{
    // The memory defaults go in before the shared controller is asked for, so the lists changed
    // below are not written to stored settings.
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    KesConfig::resetForTesting(); // the shipped configuration, whatever an earlier test loaded
    const auto controller = KesRulesController::sharedInstance();
    // This application is refused by the shipped rules while the user's lists are still empty.
    EXPECT_TRUE(KesAppIsBlocked(s("com.harrowind.kestrix")));
    EXPECT_FALSE(KesAppIsBlocked(s("org.gnome.TextEditor")));
    EXPECT_FALSE(KesHasWebsiteRules());

    controller->addApps({s("org.gnome.TextEditor")});
    controller->addWebsites({s("example.com")});
    EXPECT_TRUE(KesAppIsBlocked(s("org.gnome.TextEditor")));
    EXPECT_TRUE(KesHasWebsiteRules());

    // Taken after the lists were filled, so the old policy already carries the user's rules when
    // the configuration is dropped.
    const auto before = KesPolicy::sharedInstance();
    KesConfig::resetForTesting();
    const auto after = KesPolicy::sharedInstance();
    EXPECT_NE(before, after) << "rebuilt from the configuration";
    // The new policy must have got the user's list from the controller, because the configuration
    // does not contain it.
    EXPECT_TRUE(KesAppIsBlocked(s("org.gnome.TextEditor")));
    const KesPolicyManifest page(s("drag"), s("firefox"), s("https://www.example.com/"), s("AXStaticText"),
                                 s(""), {}, {});
    EXPECT_FALSE(after->checkPolicy(s("site"), true, page));
    // With a fallback of false the refusal could also come from the fallback. The next check, true
    // for gedit, shows that a shipped rule allows the shortcut in general, so the terminal is
    // really held back.
    EXPECT_FALSE(after->checkPolicyForApp(s("grab-kb"), false, s("org.gnome.Terminal")));
    EXPECT_TRUE(after->checkPolicyForApp(s("grab-kb"), false, s("gedit")));

    controller->removeApps({s("org.gnome.TextEditor")});
    // Both lists are emptied through the shared controller before the defaults are removed, so
    // nothing is left in it for a later test.
    controller->setWebsites({});
    EXPECT_FALSE(KesAppIsBlocked(s("org.gnome.TextEditor")));
    XVDefaults::setDefaultsForTesting(nullptr);
}

} // namespace

namespace {

// A terminal the shipped list does not name (Debian's xterm entry is "debian-xterm") is still a terminal
// by its desktop entry's category, so nothing presses Ctrl+C in it; nor in remote desktops and emulators.
TEST(KesPolicyShared, TerminalsByCategoryGetNoCopyShortcut)
{
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    auto workspace = std::make_shared<platform::FakeWorkspace>();
    workspace->setInstalled(
        {s("debian-xterm"), s("XTerm"), QString(), QString(), {s("System"), s("TerminalEmulator")}});
    // The counterexample: an installed application whose category is none of those that keep the
    // shortcut out.
    workspace->setInstalled({s("org.example.Notes"), s("Notes"), QString(), QString(), {s("Utility")}});
    // A remote desktop and a virtual machine pass Ctrl+C on to another system.
    workspace->setInstalled(
        {s("org.remmina.Remmina"), s("Remmina"), QString(), QString(), {s("Network"), s("RemoteAccess")}});
    workspace->setInstalled(
        {s("virt-manager"), s("Virtual Machines"), QString(), QString(), {s("System"), s("Emulator")}});
    // The workspace must be in place before the configuration is reset, so that macros and policy
    // built afterwards see these installed applications.
    platform::Workspace::setShared(workspace);
    KesConfig::resetForTesting();

    EXPECT_TRUE(
        KesMacros::sharedInstance()->expandMacro(KesMacros::TerminalsMacro).contains(s("debian-xterm")));
    const auto policy = KesPolicy::sharedInstance();
    for (const char *grab : {"grab-kb", "grab-blind"}) {
        SCOPED_TRACE(grab);
        EXPECT_FALSE(policy->checkPolicyForApp(s(grab), false, s("debian-xterm")))
            << policy->lastDecidingRule().toStdString();
        // xterm has no entry in the fake workspace, so its refusal does not rest on a category.
        EXPECT_FALSE(policy->checkPolicyForApp(s(grab), false, s("xterm")));
        EXPECT_FALSE(policy->checkPolicyForApp(s(grab), false, s("org.remmina.Remmina")));
        EXPECT_FALSE(policy->checkPolicyForApp(s(grab), false, s("virt-manager")));
        // The fallback is false, so this answer needs an allowing rule. It also gives the refusals
        // above their meaning, since they would pass even if no rule allowed anything.
        EXPECT_TRUE(policy->checkPolicyForApp(s(grab), false, s("org.example.Notes")));
    }
    // They are no terminals: only the copy shortcut is kept out of them.
    EXPECT_FALSE(
        KesMacros::sharedInstance()->expandMacro(KesMacros::TerminalsMacro).contains(s("virt-manager")));

    // The fake workspace is removed first and the configuration reset after it, so that what is
    // built next no longer draws on the entries above.
    platform::Workspace::setShared(nullptr);
    KesConfig::resetForTesting();
    XVDefaults::setDefaultsForTesting(nullptr);
}

TEST(KesMacros, AddsTerminalsOnceAfterTheListedOnes)
{
    // The second macro names the first, so expanding :no-copy: also has to bring in terminals that
    // are added to :terminals: later.
    const QVariantMap config{{s(":terminals:"), QVariantList{s("xterm")}},
                             {s(":no-copy:"), QVariantList{s(":terminals:"), s("emacs")}}};
    const KesMacros macros(KesMacros::addingTerminals(config, {s("xterm"), s("debian-xterm")}));
    // xterm is both listed and found, yet it appears once. debian-xterm follows it, and emacs
    // stays last because the inner macro is expanded in place.
    EXPECT_EQ(macros.expandMacro(s(":no-copy:")), (QStringList{s("xterm"), s("debian-xterm"), s("emacs")}));
    // With no terminals found the configuration comes back unchanged.
    EXPECT_EQ(KesMacros::addingTerminals(config, {}), config);
}

} // namespace
