// The settings window's Developer Mode strip: shown on every pane exactly while DeveloperMode is on,
// also when the key was written behind the window's back, and leading to the developer settings.

#include "Kes/prefs/KesPrefsDeveloperModeIndicator.h"

#include "Kes/prefs/KesPrefsWindow.h"
#include "Kes/prefs/KesPrefsWindowController.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "XVKit/XVDefaults.h"

#include "TestSupport.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Stands in for the program behind the settings window. The developer settings item is the one
// that records its use; the other members give empty or fixed answers, enough for the panes to be
// built.
class IndicatorServices : public KesPrefsServices {
public:
    QString prefsAccessibilityInfoText() const override { return QString(); }
    QString prefsAccessibilityInfoSymbol() const override { return QString(); }
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override
    {
        auto *action = new QAction(s("Developer Settings"), parent);
        // The action is also the context of the connection, so the connection ends with it. The
        // lambda holds this object, which must therefore outlive the actions it hands out; the
        // fixture keeps it as a member while the controllers are locals of the test.
        QObject::connect(action, &QAction::triggered, action, [this] { ++openedDeveloperSettings; });
        return action;
    }
    QAction *prefsIconPickerMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsQuitMenuItem(QObject *parent) override { return new QAction(parent); }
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

    int openedDeveloperSettings = 0;
};

class KesPrefsDeveloperModeIndicatorTest : public ::testing::Test {
protected:
    IndicatorServices m_services;

    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        KesConfig::resetForTesting();
        // The defaults are shared by the whole process, so the key is removed before and after
        // each test; a value left behind would show the strip from the start.
        XVDefaults::defaults().removeObjectForKey(KesDeveloperModeKey);
    }
    void TearDown() override { XVDefaults::defaults().removeObjectForKey(KesDeveloperModeKey); }
};

TEST_F(KesPrefsDeveloperModeIndicatorTest, TheStripShowsOnEveryPaneWhileDeveloperModeIsOn)
{
    KesPrefsWindowController controller(m_services);
    controller.showWindow();
    // One strip serves all panes: this pointer is taken once and checked again after every switch.
    QWidget *strip = controller.developerModeIndicator()->view();
    EXPECT_FALSE(strip->isVisible());
    // Measured while the strip is hidden, as the base for both height checks below.
    const int plainHeight = controller.window()->height();

    // Written as an edit of the settings file would write it, with the window open.
    XVDefaults::defaults().setBool(true, KesDeveloperModeKey);
    // No event loop runs between the write and this check, so the window has to grow while setBool
    // is still at work.
    EXPECT_GT(controller.window()->height(), plainHeight) << "the window makes room for the strip";
    // General stands at both ends, so the strip is also checked on coming back to a pane shown
    // before.
    for (const QString &pane : {s("General"), s("App"), s("Actions"), s("General")}) {
        SCOPED_TRACE(pane.toStdString());
        ASSERT_TRUE(controller.switchToPane(pane));
        EXPECT_TRUE(strip->isVisible());
    }
    // The button must trigger the action made by the services, which raises the counter from 0 to
    // 1.
    controller.developerModeIndicator()->settingsButton()->click();
    EXPECT_EQ(m_services.openedDeveloperSettings, 1);

    XVDefaults::defaults().setBool(false, KesDeveloperModeKey);
    EXPECT_FALSE(strip->isVisible());
    // The height must return to exactly the earlier value, although panes were switched in
    // between; room left over from the strip would show here.
    EXPECT_EQ(controller.window()->height(), plainHeight);
    controller.window()->close();

    // A window made while it is on shows it from the start.
    XVDefaults::defaults().setBool(true, KesDeveloperModeKey);
    // This controller is built after the key was written, so no change notice arrives for it and
    // it has to read the value itself.
    KesPrefsWindowController later(m_services);
    later.showWindow();
    EXPECT_TRUE(later.developerModeIndicator()->view()->isVisible());
    later.window()->close();
}

} // namespace
