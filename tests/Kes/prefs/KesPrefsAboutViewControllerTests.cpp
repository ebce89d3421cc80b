// The App pane: the about box's version line and credit, the App Settings box's checkboxes and the
// shared tools menu, whose Ctrl+Alt+D opens the developer settings only while the App pane shows.

#include "Kes/prefs/KesPrefsAboutViewController.h"

#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesPrefsAboutBoxViewController.h"
#include "Kes/prefs/KesPrefsAppSettingsBoxViewController.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsWindow.h"
#include "Kes/prefs/KesPrefsWindowController.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVStartAtLogin.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/loginitem/fake/FakeLoginItemService.h"
#include "PrefsTestInput.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Only the four menu items do anything here: each notes its title in the triggered list when it
// fires. The other answers are empty or fixed, just enough to build the panes.
class ToolsServices : public KesPrefsServices {
public:
    QString prefsAccessibilityInfoText() const override { return s("Accessibility access is required"); }
    QString prefsAccessibilityInfoSymbol() const override { return s("accessibility"); }
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override { return item("Debug Console", parent); }
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override
    {
        return item("Developer Settings", parent);
    }
    QAction *prefsIconPickerMenuItem(QObject *parent) override { return item("Icon Picker", parent); }
    QAction *prefsQuitMenuItem(QObject *parent) override { return item("Quit Kestrix", parent); }
    void prefsOpenSoftwareUpdate() override {}
    std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const override { return nullptr; }
    QList<KesActionProviderPtr> prefsActionProviders() const override { return {}; }
    KesActionProviderPtr prefsActionProviderWithIdentifier(const QString &) const override { return nullptr; }
    KesLayoutEditResultPtr prefsApplyLayoutEdit(const KesLayoutEditConstPtr &, KesErrorPtr *) override
    {
        return nullptr;
    }
    KesResolvedActionItemPtr prefsResolvedActionItemWithLayoutItemIdentifier(const QString &) const override
    {
        return nullptr;
    }
    std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const override { return nullptr; }
    bool prefsICloudSyncEnabled() const override { return false; }
    void prefsSetICloudSyncEnabled(bool) override {}
    std::optional<QString> prefsICloudUnavailableMessage() const override { return std::nullopt; }
    double prefsCleanupHorizonSeconds() const override { return 2592000; }
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return nullptr; }

    /// The titles of the items triggered, in order.
    QStringList triggered;

private:
    // The action belongs to the given parent. The title is kept as a bare pointer and read again
    // at each trigger, so callers must pass text that lives as long as the action, as the literals
    // above do.
    QAction *item(const char *title, QObject *parent)
    {
        auto *action = new QAction(s(title), parent);
        // With the action as context the connection ends when the action does, but not when this
        // object does. The services must therefore outlive every action that can still be
        // triggered.
        QObject::connect(action, &QAction::triggered, action, [this, title] { triggered << s(title); });
        return action;
    }
};

class KesPrefsAboutViewControllerTest : public ::testing::Test {
protected:
    ToolsServices m_services;
    // Declared before m_login, which is built from it: members are made in the order of
    // declaration. The fixture keeps its own reference so that tests can look at the registration
    // and make it fail.
    std::shared_ptr<platform::FakeLoginItemService> m_loginItems =
        std::make_shared<platform::FakeLoginItemService>();
    XVStartAtLogin m_login{m_loginItems};

    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        KesConfig::resetForTesting();
        // The tools menu is shared by all panes and outlasts them, so one left from another test
        // would still hold actions made by that test's services.
        KesPrefsAppSettingsBoxViewController::resetMenuForTesting();
        for (const QString &key : {KesPrefsAppSettingsBoxViewController::kShowInMenuBarKey,
                                   KesPrefsAppSettingsBoxViewController::kEnableCrashReportsKey})
            XVDefaults::defaults().removeObjectForKey(key);
    }
    void TearDown() override
    {
        // The menu's actions point to m_services, which dies with the fixture. Dropping the menu
        // here happens while the services are still alive.
        KesPrefsAppSettingsBoxViewController::resetMenuForTesting();
        for (const QString &key : {KesPrefsAppSettingsBoxViewController::kShowInMenuBarKey,
                                   KesPrefsAppSettingsBoxViewController::kEnableCrashReportsKey})
            XVDefaults::defaults().removeObjectForKey(key);
    }
};

TEST(KesPrefsAboutBoxTest, TheVersionLineIsTheBoldNameTheVersionAndTheSmallBuildAndDate)
{
    const QLocale previous;
    // The date is written in the default locale, and "Mar 5, 2024" is its US English form. The old
    // locale is put back right after the call and before the first ASSERT, which could otherwise
    // leave the test with the changed locale in place.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // At noon UTC the date stays 5 March in any zone less than twelve hours from UTC, so the
    // machine's time zone hardly matters.
    const XVAttributedString line = KesPrefsAboutBoxViewController::versionLine(
        s("Kestrix"), s("1.2"), s("1234"), QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));
    QLocale::setDefault(previous);

    // Must stop the test when it fails, as runs 0 to 2 are indexed below.
    ASSERT_EQ(line.runs().size(), 3);
    EXPECT_EQ(line.string(), s("Kestrix 1.2 (1234; Mar 5, 2024)"));
    const QFont name = line.runs()[0].format.font();
    const QFont version = line.runs()[1].format.font();
    const QFont build = line.runs()[2].format.font();
    EXPECT_EQ(line.runs()[0].text, s("Kestrix"));
    EXPECT_TRUE(name.bold());
    // The space belongs to the run that follows it: "Kestrix", " 1.2" and " (1234; Mar 5, 2024)"
    // join into the whole line with nothing added between them.
    EXPECT_EQ(line.runs()[1].text, s(" 1.2"));
    EXPECT_FALSE(version.bold());
    EXPECT_EQ(version.pointSizeF(), name.pointSizeF());
    EXPECT_EQ(line.runs()[2].text, s(" (1234; Mar 5, 2024)"));
    EXPECT_FALSE(build.bold());
    EXPECT_EQ(build.pointSizeF(), KesPrefsControls::smallFont().pointSizeF());
    EXPECT_LT(build.pointSizeF(), version.pointSizeF());

    // Without a build date the parentheses keep the build number.
    EXPECT_EQ(
        KesPrefsAboutBoxViewController::versionLine(s("Kestrix"), s("1.2"), s("1234"), std::nullopt).string(),
        s("Kestrix 1.2 (1234; )"));
}

TEST(KesPrefsAboutBoxTest, TheBoxShowsTheRunningVersionAndTheCreditOnlyWhenTheBundleHasOne)
{
    KesAppInfo::registerProviderClass();
    // Read before the fake bundle takes over, so that each case changes only the credit and the
    // two version keys and keeps the program's other entries.
    const QVariantMap program = platform::Bundle::main()->infoDictionary();
    struct Case {
        const char *name;
        QVariant credit;
        const char *shown;
    };
    // The number 7 could be turned into the text "7", so the third case shows that the credit must
    // really be a string and not merely convertible to one.
    for (const Case &c : {Case{"with a credit", s("© 2026 Harrowind."), "© 2026 Harrowind."},
                          Case{"without one", QVariant(), ""}, Case{"not a string", QVariant(7), ""}}) {
        SCOPED_TRACE(c.name);
        QVariantMap info = program;
        info.remove(s("NSHumanReadableCopyright"));
        // An invalid QVariant means the key is left out altogether, which keeps "missing" apart
        // from "there, but of the wrong type".
        if (c.credit.isValid())
            info.insert(s("NSHumanReadableCopyright"), c.credit);
        info.insert(s("CFBundleShortVersionString"), s("1.2"));
        // The text looked for below ends after "1234; ", just before the date, so neither the
        // build date nor the locale can change the result.
        info.insert(s("CFBundleVersion"), s("1234"));
        // Declared before the box, so the box is destroyed first and sees the fake bundle for its
        // whole life.
        const platform::ScopedMainBundle bundle(std::make_shared<platform::FakeBundle>(info));
        KesPrefsAboutBoxViewController box;
        EXPECT_EQ(box.creditLabel()->text(), s(c.shown));
        // The label shows the line's words; the markup only styles them.
        EXPECT_TRUE(box.versionLabel()->accessibleName().contains(s(" 1.2 (1234; ")))
            << box.versionLabel()->accessibleName().toStdString();
        EXPECT_TRUE(box.versionLabel()->text().contains(s("font-weight:700")));
    }
}

TEST_F(KesPrefsAboutViewControllerTest, TheCheckboxesWriteTheirSettingsAndFollowThem)
{
    KesPrefsAboutViewController pane(m_services, m_login);
    KesPrefsAppSettingsBoxViewController *box = pane.appSettingsBox();
    ASSERT_TRUE(box);

    // Crash reports stay off until the user turns them on.
    EXPECT_FALSE(box->crashReportsCheckBox()->isChecked());
    // Both directions are tried: the click has to reach the store, and the later write to the
    // store has to reach the checkbox without any events being run.
    box->crashReportsCheckBox()->click();
    EXPECT_TRUE(XVDefaults::defaults().boolForKey(s("EnableCrashReports")));
    XVDefaults::defaults().setBool(false, s("EnableCrashReports"));
    EXPECT_FALSE(box->crashReportsCheckBox()->isChecked());

    // Written first so that the click below starts from a known ticked state, whatever the box
    // shows when nothing is stored.
    XVDefaults::defaults().setBool(true, s("ShowInMenuBar"));
    EXPECT_TRUE(box->showInMenuBarCheckBox()->isChecked());
    box->showInMenuBarCheckBox()->click();
    EXPECT_FALSE(XVDefaults::defaults().boolForKey(s("ShowInMenuBar")));
    EXPECT_FALSE(box->showInMenuBarCheckBox()->isChecked());

    // Start at login is the login item itself; a refused registration leaves the box showing the truth.
    EXPECT_FALSE(box->startAtLoginCheckBox()->isChecked());
    box->startAtLoginCheckBox()->click();
    EXPECT_TRUE(m_loginItems->isEnabled());
    EXPECT_TRUE(box->startAtLoginCheckBox()->isChecked());
    box->startAtLoginCheckBox()->click();
    EXPECT_FALSE(m_loginItems->isEnabled());
    // From here on registering fails. The click ticks the box by itself, the registration is
    // refused, and the box has to go back to unticked to match the login item.
    m_loginItems->setRegisterError(KesError::make(s("Test"), 1));
    box->startAtLoginCheckBox()->click();
    EXPECT_FALSE(m_loginItems->isEnabled());
    EXPECT_FALSE(box->startAtLoginCheckBox()->isChecked());
}

TEST_F(KesPrefsAboutViewControllerTest, TheToolsMenuIsSharedInOrderWithItsShortcuts)
{
    KesPrefsAboutViewController first(m_services, m_login);
    KesPrefsAboutViewController second(m_services, m_login);
    QMenu *menu = KesPrefsAppSettingsBoxViewController::menu(m_services);
    // The lists hold pointers, so they are equal only when both buttons carry the very same
    // actions. Menus built separately with equal titles would fail.
    ASSERT_EQ(first.appSettingsBox()->menuButton()->managedMenu()->actions(), menu->actions());
    ASSERT_EQ(second.appSettingsBox()->menuButton()->managedMenu()->actions(), menu->actions());
    QStringList items;
    for (const QAction *action : menu->actions())
        items << (action->isSeparator() ? s("-") : action->text() + s(" ") + action->shortcut().toString());
    EXPECT_EQ(items, (QStringList{s("Debug Console Ctrl+Alt+,"), s("Developer Settings Ctrl+Alt+D"),
                                  s("Icon Picker Ctrl+Alt+I"), s("-"), s("Quit Kestrix Ctrl+Q")}));
    EXPECT_TRUE(first.appSettingsBox()->menuButton()->isEnabled());
}

TEST_F(KesPrefsAboutViewControllerTest, CtrlAltDOpensTheDeveloperSettingsOnlyOnTheAppPane)
{
    // The other panes are placeholders; only the App pane is real, because it is the one that
    // brings the tools menu's shortcuts.
    KesPrefsWindowController::PaneFactories panes = KesPrefsWindowController::PaneFactories::placeholders();
    // Captures the fixture for m_login. The controller is local to the test, so it is gone before
    // the fixture is.
    panes.app = [this](KesPrefsServices &services, QUndoStack *) {
        return std::make_shared<KesPrefsAboutViewController>(services, m_login);
    };
    KesPrefsWindowController controller(m_services, panes);
    KesPrefsWindow *window = controller.window();
    controller.showWindow();
    window->activateWindow();
    // A window becomes active only some time after it is asked to, and shortcuts work only in an
    // active one. Without this wait the next check, that nothing was triggered, could pass merely
    // because the key went nowhere.
    ASSERT_TRUE(kestest::pumpUntil([&] { return QApplication::activeWindow() == window; }));

    prefstest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    // Relies on the window opening on a pane other than App.
    EXPECT_EQ(m_services.triggered, QStringList());

    ASSERT_TRUE(controller.switchToPane(s("App")));
    // Holding the shared pointer keeps the pane alive for the raw pointers taken from it below.
    const KesPrefsPanePtr appPane = controller.aboutPane();
    auto *pane = dynamic_cast<KesPrefsAboutViewController *>(appPane.get());
    ASSERT_TRUE(pane);
    QCheckBox *checkbox = pane->appSettingsBox()->crashReportsCheckBox();
    // With the focus on a control inside the pane, the key has to get past that control to the
    // menu, as it would for a user who has just clicked there.
    checkbox->setFocus();
    prefstest::keyClick(checkbox, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(m_services.triggered, QStringList{s("Developer Settings")});
    // The key went to the menu, not to the checkbox.
    EXPECT_FALSE(checkbox->isChecked());
    // The list is never cleared, so each later check holds the whole history: this key adds a
    // second title after the first.
    prefstest::keyClick(checkbox, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(m_services.triggered, (QStringList{s("Developer Settings"), s("Icon Picker")}));

    ASSERT_TRUE(controller.switchToPane(s("General")));
    prefstest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    // Still two titles: the same key that worked a moment ago adds nothing once another pane
    // shows.
    EXPECT_EQ(m_services.triggered, (QStringList{s("Developer Settings"), s("Icon Picker")}));
    window->close();
}

} // namespace
