#include "Kes/capture/KesRulesController.h"

#include "Kes/shell/core/KesLogger.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A controller over settings of the test's own, with display names from a small table.
class KesRulesControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());

    void SetUp() override { XVDefaults::setDefaultsForTesting(m_defaults); }
    void TearDown() override
    {
        XVDefaults::setDefaultsForTesting(nullptr);
        XVClearConfigForTesting();
    }

    std::unique_ptr<KesRulesController> makeController()
    {
        return std::make_unique<KesRulesController>(XVDefaults::defaultsController(), [](const QString &app) {
            static const QHash<QString, QString> names = {{s("org.gnome.TextEditor"), s("Text Editor")},
                                                          {s("firefox"), s("Firefox")},
                                                          {s("code"), s("Visual Editor")},
                                                          {s("xterm"), s("xterm")}};
            return names.value(app, app);
        });
    }
};

TEST_F(KesRulesControllerTest, MigratesTheOlderKeyOnce)
{
    m_defaults->setObject(QStringList{s("xterm"), s("code")}, KesRulesBlockedAppsKey);
    m_defaults->setObject(QStringList{s("firefox")}, KesRulesAppsListKey);
    auto controller = makeController();
    EXPECT_EQ(controller->internalAppsList(), (QStringList{s("xterm"), s("code")}));
    EXPECT_FALSE(m_defaults->objectForKey(KesRulesBlockedAppsKey).isValid());

    m_defaults->setObject(QStringList(), KesRulesBlockedAppsKey);
    KesRulesController::migrate(*m_defaults);
    EXPECT_TRUE(m_defaults->objectForKey(KesRulesBlockedAppsKey).isValid()) << "an empty list is left alone";
    EXPECT_EQ(controller->internalAppsList(), (QStringList{s("xterm"), s("code")}));
}

TEST_F(KesRulesControllerTest, AppsListModeAndLists)
{
    auto controller = makeController();
    EXPECT_EQ(controller->appsListMode(), s("exclude"));
    m_defaults->setString(s("whitelist"), KesRulesAppsListModeKey);
    EXPECT_EQ(controller->appsListMode(), s("exclude"));
    controller->setAppsListMode(s("include"));
    EXPECT_TRUE(controller->isIncludeMode());
    controller->setAppsListMode(s("sometimes"));
    EXPECT_EQ(m_defaults->stringForKey(KesRulesAppsListModeKey), s("exclude"));

    // Rows in display-name order: Firefox, Text Editor, Visual Editor.
    EXPECT_EQ(controller->addApps({s("code"), s("firefox")}), (QList<int>{0, 1}));
    EXPECT_EQ(controller->addApps({s("org.gnome.TextEditor"), s("code")}), (QList<int>{1, 2}));
    EXPECT_EQ(controller->internalAppsList(),
              (QStringList{s("code"), s("firefox"), s("org.gnome.TextEditor")}));
    EXPECT_EQ(controller->appsList(), (QStringList{s("firefox"), s("org.gnome.TextEditor"), s("code")}));
    controller->removeApps({s("firefox")});
    EXPECT_EQ(controller->appsList(), (QStringList{s("org.gnome.TextEditor"), s("code")}));

    m_defaults->setObject(QVariantList{s("a.com"), 5}, KesRulesWebsitesListKey);
    EXPECT_TRUE(controller->websitesList().isEmpty()) << "a list with a non-string reads as empty";
    controller->setWebsites({s("a.com"), s("b.com"), s("a.com")});
    EXPECT_EQ(controller->websitesList(), (QStringList{s("a.com"), s("b.com")}));
    EXPECT_EQ(controller->addWebsites({s("a.com")}), QList<int>{1}) << "the last row, whatever a.com's row";
    EXPECT_EQ(controller->addWebsites({s("")}), QList<int>{2});
    EXPECT_EQ(controller->addWebsites({s(""), s("")}), (QList<int>{1, 2})) << "never a row before the first";
    controller->removeWebsites({s("a.com"), s("")});
    EXPECT_EQ(controller->websitesList(), QStringList{s("b.com")});
}

TEST_F(KesRulesControllerTest, IncompatibleAppsCombineConfigurationAndSettings)
{
    XVLoadConfig({}, [](QVariantMap &config) {
        config.insert(s("IncompatibleApps"), QVariantList{s("a"), s("b")});
        config.insert(s("IncompatibleAppsOverride"), QVariantList{s("b")});
    });
    m_defaults->setObject(QVariantList{s("c"), s("d")}, KesIncompatibleAppsKey);
    m_defaults->setObject(QVariantList{s("d")}, KesIncompatibleAppsOverrideKey);
    EXPECT_EQ(makeController()->incompatibleAppsList(), (QStringList{s("a"), s("c")}));
}

TEST_F(KesRulesControllerTest, AnnouncesChangesAndClearsDecisions)
{
    auto controller = makeController();
    QList<KesRulesController::Change> changes;
    controller->addChangeObserver([&changes](KesRulesController::Change c) { changes.append(c); });
    const KesPolicyManifest manifest = KesPolicyManifest::forApp(s("code"));

    controller->recordPolicyDecision(manifest, s("app"), false, KesUserAppsListRuleId, nullptr);
    ASSERT_TRUE(controller->appDecision(s("code")).has_value());
    controller->addApps({s("code")});
    EXPECT_FALSE(controller->appDecision(s("code")).has_value());

    controller->setAppsListMode(s("include"));
    controller->setWebsites({s("a.com")});
    m_defaults->setObject(QVariantList{s("x")}, KesIncompatibleAppsKey);
    EXPECT_EQ(changes, (QList<KesRulesController::Change>{KesRulesController::Change::AppsList,
                                                          KesRulesController::Change::AppsListMode,
                                                          KesRulesController::Change::WebsitesList,
                                                          KesRulesController::Change::IncompatibleAppsList}));
}

TEST_F(KesRulesControllerTest, RecordsAndLogsDecisions)
{
    auto controller = makeController();
    const auto logger = KesLogger::scopedLogger();
    const KesPolicyManifest code = KesPolicyManifest::forApp(s("code"));

    controller->recordPolicyDecision(code, s("probe"), true, KesFallbackDecider, logger.get());
    EXPECT_FALSE(logger->params().contains(s("decision"))) << "fallback answers of probe are not logged";
    controller->recordPolicyDecision(code, s("grab-kb"), true, s("copy-by-shortcut"), logger.get());
    EXPECT_FALSE(logger->params().contains(s("decision")));
    controller->recordPolicyDecision(code, s("discover"), true, KesFallbackDecider, logger.get());
    EXPECT_EQ(logger->params().value(s("decision")), s("discover 1 fallback [app:code]"));
    controller->recordPolicyDecision(code, s("app"), false, KesUserAppsListRuleId, logger.get());
    EXPECT_EQ(logger->params().value(s("decision")), s("app 0 user-apps-list [app:code]"));

    // The tables are bounded: the oldest application goes first.
    for (quint64 i = 0; i < KesRulesController::kMaxDecisionApps; ++i)
        controller->recordPolicyDecision(KesPolicyManifest::forApp(QString::number(i)), s("app"), true,
                                         KesFallbackDecider, nullptr);
    EXPECT_FALSE(controller->appDecision(s("code")).has_value());
    EXPECT_TRUE(controller->appDecision(s("0")).has_value());
}

TEST_F(KesRulesControllerTest, StatusTexts)
{
    auto controller = makeController();
    controller->setWebsites({s("example.com/docs/long"), s("example.com"), s("www.example.com"),
                             s("averyveryveryveryverylongsubdomainname.example.net")});
    const auto page = [](const char *app, const char *site) {
        return KesPolicyManifest(s("drag"), s(app), s(site), s("AXStaticText"), s(""), {}, {});
    };
    EXPECT_EQ(controller->blockingWebsiteRuleForSite(s("https://www.example.com/docs/long/x")),
              s("example.com"));
    EXPECT_TRUE(controller->blockingWebsiteRuleForSite(s("https://example.org/")).isNull());
    EXPECT_TRUE(controller->blockingWebsiteRuleForSite(s("")).isNull());

    const struct {
        const char *name;
        std::optional<KesPolicyDecision> app;
        std::optional<KesPolicyDecision> site;
        const char *text; // null: no text
    } cases[] = {
        {"no decision", std::nullopt, std::nullopt, nullptr},
        {"excluded by the user",
         KesPolicyDecision{false, KesUserAppsListRuleId, KesPolicyManifest::forApp(s("firefox"))},
         KesPolicyDecision{true, KesFallbackDecider, page("firefox", "https://example.org/")},
         "Firefox is excluded"},
        {"incompatible",
         KesPolicyDecision{false, KesIncompatibleAppsListRuleId, KesPolicyManifest::forApp(s("firefox"))},
         std::nullopt, "Firefox is not compatible"},
        {"allowed app on a blocked page",
         KesPolicyDecision{true, KesFallbackDecider, KesPolicyManifest::forApp(s("firefox"))},
         KesPolicyDecision{false, KesUserWebsitesListRuleId,
                           page("firefox", "https://www.example.com/docs/long")},
         "example.com is excluded"},
        {"long rule name",
         KesPolicyDecision{true, KesFallbackDecider, KesPolicyManifest::forApp(s("firefox"))},
         KesPolicyDecision{false, KesUserWebsitesListRuleId,
                           page("firefox", "https://averyveryveryveryverylongsubdomainname.example.net/")},
         "averyveryveryveryverylongsubdomainname.e\u2026 is excluded"},
        {"page no longer covered by a rule names host and path",
         KesPolicyDecision{true, KesFallbackDecider, KesPolicyManifest::forApp(s("firefox"))},
         KesPolicyDecision{false, KesUserWebsitesListRuleId, page("firefox", "https://other.org/a/b?q=1")},
         "other.org/a/b is excluded"},
        {"blocked by a configuration rule",
         KesPolicyDecision{false, s("password-managers"), KesPolicyManifest::forApp(s("firefox"))},
         std::nullopt, nullptr},
        {"allowed everywhere",
         KesPolicyDecision{true, KesFallbackDecider, KesPolicyManifest::forApp(s("firefox"))},
         KesPolicyDecision{true, KesFallbackDecider, page("firefox", "https://example.org/")}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->clearDecisions();
        if (c.app)
            controller->recordPolicyDecision(c.app->manifest, s("app"), c.app->result, c.app->decider,
                                             nullptr);
        if (c.site)
            controller->recordPolicyDecision(c.site->manifest, s("site"), c.site->result, c.site->decider,
                                             nullptr);
        const QString text = controller->denyDecisionStringForApp(s("firefox"));
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        else
            EXPECT_TRUE(text.isNull()) << text.toStdString();
    }

    const QString self = XVOwnBundleIdentifier();
    controller->recordPolicyDecision(KesPolicyManifest::forApp(self), s("app"), false, KesUserAppsListRuleId,
                                     nullptr);
    EXPECT_TRUE(controller->denyDecisionStringForApp(self).isNull());
}

} // namespace
