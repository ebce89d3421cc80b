// The Activation box's "Apps…" and "Websites…": each opens its rule sheet window-modal over the settings
// window, made once and shown again with the rules as they are then, and only one settings sheet is open
// at a time.

#include "Kes/prefs/KesPrefsActivationBoxViewController.h"

#include "Kes/capture/KesRulesController.h"
#include "Kes/prefs/KesPrefsRuleSheetViewController.h"
#include "Kes/prefs/KesPrefsSheetHost.h"

#include "Platform/workspace/fake/FakeWorkspace.h"

#include "PrefsTestInput.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesPrefsActivationBoxTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    // This is the instance shared by the whole process, so the website rules are saved in SetUp
    // and put back in TearDown.
    std::shared_ptr<KesRulesController> m_rules = KesRulesController::sharedInstance();
    QStringList m_savedWebsites;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<KesPrefsActivationBoxViewController> m_box;

    void SetUp() override
    {
        platform::Workspace::setShared(m_workspace);
        m_savedWebsites = m_rules->websitesList();
        m_rules->setWebsites({s("example.com")});
        m_window = std::make_unique<QWidget>();
        m_box = std::make_unique<KesPrefsActivationBoxViewController>();
        auto *layout = new QVBoxLayout(m_window.get());
        // Puts the box's view inside m_window, which is how the sheets come to have that window as
        // their parent.
        layout->addWidget(m_box->view());
        m_window->show();
        m_window->activateWindow();
        kestest::pumpUntil([this] { return m_window->isActiveWindow(); });
    }

    void TearDown() override
    {
        // The box goes before the window its view sits in, the reverse of the order in which they
        // were made.
        m_box.reset();
        m_window.reset();
        m_rules->setWebsites(m_savedWebsites);
        platform::Workspace::setShared(nullptr);
    }

    // Null counts as not shown, so a sheet that was not made ends a wait as a failure instead of a
    // crash.
    static bool shows(KesPrefsRuleSheetViewController *sheet) { return sheet && sheet->isVisible(); }
};

TEST_F(KesPrefsActivationBoxTest, EachButtonPresentsItsOneSheetOverTheWindowWithTheCurrentRules)
{
    EXPECT_EQ(m_box->appsButton()->text(), s("Apps…"));
    EXPECT_EQ(m_box->websitesButton()->text(), s("Websites…"));
    EXPECT_EQ(m_box->siteRulesSheet(), nullptr) << "made on first use";

    prefstest::click(m_box->websitesButton());
    // Taken straight after the click, so the sheet must already be made by then, even if it
    // becomes visible later.
    KesPrefsRuleSheetViewController *sites = m_box->siteRulesSheet();
    ASSERT_TRUE(kestest::pumpUntil([sites] { return shows(sites); }));
    EXPECT_TRUE(sites->isWebsitesSheet());
    EXPECT_EQ(sites->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sites->parentWidget(), m_window.get());
    EXPECT_EQ(sites->shownList(), QStringList{s("example.com")});

    sites->dismissController();
    ASSERT_TRUE(kestest::pumpUntil([sites] { return !shows(sites); }));
    // Changed while the sheet is hidden: the second showing has to read the rules again, as the
    // list it showed before had only one entry.
    m_rules->setWebsites({s("example.com"), s("intranet")});
    prefstest::click(m_box->websitesButton());
    ASSERT_TRUE(kestest::pumpUntil([sites] { return shows(sites); }));
    EXPECT_EQ(m_box->siteRulesSheet(), sites) << "presented again, not made again";
    EXPECT_EQ(sites->shownList(), (QStringList{s("example.com"), s("intranet")}));
}

TEST_F(KesPrefsActivationBoxTest, OpeningARuleSheetClosesAnyOtherSettingsSheetFirst)
{
    // Called directly and not by a click, because an open window-modal sheet blocks mouse input to
    // the window that holds the buttons.
    m_box->excludeWebsites();
    KesPrefsRuleSheetViewController *sites = m_box->siteRulesSheet();
    ASSERT_TRUE(kestest::pumpUntil([sites] { return shows(sites); }));

    // "Apps…" while the websites sheet is open: the websites sheet goes, the apps sheet comes.
    m_box->excludeApps();
    KesPrefsRuleSheetViewController *apps = m_box->appRulesSheet();
    ASSERT_TRUE(kestest::pumpUntil([apps] { return shows(apps); }));
    EXPECT_TRUE(apps->isAppsSheet());
    // No further wait: once the apps sheet is visible, the websites sheet must already be gone.
    EXPECT_FALSE(shows(sites));

    // Another settings controller about to present its sheet closes the open rule sheet too.
    KesPrefsSheetHost other;
    // This host has presented nothing itself and is not connected to the box, so closing the apps
    // sheet shows that the dismissal reaches sheets opened by others.
    other.dismissAllPreferenceSheets();
    EXPECT_TRUE(kestest::pumpUntil([apps] { return !shows(apps); }));
    EXPECT_FALSE(shows(sites));
}

} // namespace
