// The updates box and banner over a real updates controller whose updater is the fake: each status as
// the box shows it, the box's menu, the release notes it presents, and the banner that shows in the
// settings window only while news waits and the App pane is not showing.

#include "Kes/updates/KesPrefsUpdatesBoxViewController.h"

#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsPlaceholderPane.h"
#include "Kes/prefs/KesPrefsSheetHost.h"
#include "Kes/prefs/KesPrefsWindow.h"
#include "Kes/prefs/KesPrefsWindowController.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/updates/KesPrefsUpdatesBannerViewController.h"
#include "Kes/updates/KesUpdatesController.h"
#include "KesFakeUpdater.h"
#include "TestSupport.h"
#include "XVKit/XVDefaults.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Decodes as UTF-8, so expected texts that contain the ellipsis character, such as "Checking for
// updates…", compare equal to the labels.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// One fixed instant serves both the controller's environment and the clock of the relative times,
// so "Just now" and "3 hours ago" come out exact on any day.
const QDateTime kNow = QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC);
// The running build. The item with version 1300 used below counts as newer because 1300 is greater
// than 1234.
constexpr qint64 kBuild = 1234;

// Supplies the box, the banner and the settings window with nothing but an updates controller. The
// other answers are empty or fixed.
class UpdatesServices : public KesPrefsServices {
public:
    QString prefsAccessibilityInfoText() const override { return QString(); }
    QString prefsAccessibilityInfoSymbol() const override { return QString(); }
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsIconPickerMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsQuitMenuItem(QObject *parent) override { return new QAction(parent); }
    void prefsOpenSoftwareUpdate() override { ++openedSoftwareUpdate; }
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
    // Hands out whatever the field holds at the time of the call. A null controller is a valid
    // answer and puts the box in its "not available" state.
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return controller; }

    std::shared_ptr<KesUpdatesController> controller;
    int openedSoftwareUpdate = 0;
};

// A feed item with the fields these tests read: version is the build number as text, display is
// what the user sees, and the notes are a minimal piece of HTML.
KesAppcastItemPtr item(const QString &version, const QString &display)
{
    auto result = std::make_shared<KesAppcastItem>();
    result->versionString = version;
    result->displayVersionString = display;
    result->itemDescription = s("<p>Notes</p>");
    return result;
}

class KesPrefsUpdatesBoxTest : public ::testing::Test {
protected:
    UpdatesServices m_services;
    // The controller receives this same object through makeUpdater, so a test can go on driving it
    // after the controller exists.
    std::shared_ptr<KesFakeUpdater> m_updater = std::make_shared<KesFakeUpdater>();

    // Defaults outlive a single test, so these keys are removed both before and after each one. A
    // found version left behind, for example, would change how the next controller starts.
    static void clearKeys()
    {
        for (const QString &key :
             {KesUpdatesController::LastUpdateInfoDateKey, KesUpdatesController::LastUpdateFoundVersionKey,
              KesUpdatesController::LastUpdateShownVersionKey, KesUpdatesController::AppcastOverrideURLKey,
              KesUpdatesController::BetaUpdatesKey, KesUpdatesController::DidRestartToUpdateKey})
            XVDefaults::defaults().removeObjectForKey(key);
    }
    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        KesConfig::resetForTesting();
        clearKeys();
        KesPrefsControls::setClockForTesting([] { return kNow; });
    }
    // Puts the normal clock back and gives up the fixture's controller before the keys are
    // cleared, so that a value written while the controller goes away does not reach the next
    // test.
    void TearDown() override
    {
        KesPrefsControls::setClockForTesting({});
        m_services.controller.reset();
        clearKeys();
    }
    // Call this after the defaults and the fake's settings that shape the start are in place, and
    // before a box or window is built, because those take the controller from the services.
    void makeController()
    {
        KesUpdatesController::Environment environment;
        environment.makeUpdater = [this] {
            return m_updater;
        };
        environment.now = [] {
            return kNow;
        };
        // Opening a link does nothing here, so no test can start a web browser.
        environment.openUrl = [](const QUrl &) {
        };
        environment.buildNumber = [] {
            return kBuild;
        };
        environment.shortVersion = [] {
            return s("5.1");
        };
        environment.displayName = [] {
            return s("Kestrix");
        };
        m_services.controller = KesUpdatesController::create(environment);
    }
};

// Everything the user can see in the box at one moment. Comparing it as a whole also catches a
// part left over from the previous status, such as a spinner that keeps turning beside a new text.
struct Shown {
    bool image;
    bool spinning;
    QString primary;
    QString secondary;
    bool bottomRow;
    QString action;

    bool operator==(const Shown &) const = default;
};

// GoogleTest finds this operator by argument type and prints both values with it when a comparison
// fails. Without it the report would show raw bytes.
std::ostream &operator<<(std::ostream &out, const Shown &shown)
{
    return out << "image " << shown.image << ", spinning " << shown.spinning << ", \""
               << shown.primary.toStdString() << "\", \"" << shown.secondary.toStdString() << "\", bottom "
               << shown.bottomRow << ", action \"" << shown.action.toStdString() << "\"";
}

// Reads the widgets with isHidden() and not isVisible(): the box is not shown on screen in this
// test, so isVisible() would be false for each part, while isHidden() still tells which parts the
// box has switched off. A hidden action button is reported as an empty title.
Shown shownBy(const KesPrefsUpdatesBoxViewController &box)
{
    return {!box.statusImageView()->isHidden(),
            box.spinner()->isSpinning() && !box.spinner()->isHidden(),
            box.primaryLabel()->text(),
            box.secondaryLabel()->text(),
            !box.bottomRow()->isHidden(),
            box.actionButton()->isHidden() ? QString() : box.actionButton()->text()};
}

TEST_F(KesPrefsUpdatesBoxTest, EachStatusShowsItsLinesSymbolAndButtons)
{
    makeController();
    KesPrefsUpdatesBoxViewController box(m_services);
    const auto driver = [this] {
        return m_updater->driver();
    };
    EXPECT_EQ(qobject_cast<QGroupBox *>(box.view())->title(), s("Software Update"));

    // Never checked.
    EXPECT_EQ(shownBy(box),
              (Shown{true, false, s("Waiting to check for updates"), s("Last checked: Never"), false, {}}));

    // A check of the override feed names the override's host.
    XVDefaults::defaults().setString(s("https://override.invalid/appcast.xml"),
                                     KesUpdatesController::AppcastOverrideURLKey);
    // The fake's feed gets the same address as the setting, and the delegate is asked for
    // permission before the driver reports the check, the order of a real session. The second line
    // then shows only the host, override.invalid, without scheme or path.
    m_updater->feed = QUrl(s("https://override.invalid/appcast.xml"));
    m_updater->delegate()->updaterMayPerformUpdateCheck();
    driver()->showUserInitiatedUpdateCheck([] {});
    EXPECT_EQ(
        shownBy(box),
        (Shown{false, true, s("Checking for updates…"), s("Connecting to override.invalid…"), false, {}}));
    XVDefaults::defaults().removeObjectForKey(KesUpdatesController::AppcastOverrideURLKey);

    // The time of this check and the clock behind the label are both kNow, so the age is zero and
    // reads "Just now".
    m_services.controller->updaterDidNotFindUpdate(
        KesError::make(KesUpdaterErrorDomain, KesUpdaterNoUpdateError));
    EXPECT_EQ(shownBy(box), (Shown{true, false, s("Up to date"), s("Last checked: Just now"), false, {}}));

    // The second line carries the error's localized description; the code -1004 is not shown.
    m_services.controller->showUpdaterError(
        KesError::make(KesURLErrorDomain, -1004, {{KesLocalizedDescriptionKey, s("Could not connect.")}}),
        [] {});
    EXPECT_EQ(shownBy(box), (Shown{true, false, s("Updater error"), s("Could not connect."), false, {}}));

    // Under the notify policy a found update is held for the user, which is what brings up the
    // bottom row with its buttons.
    m_services.controller->setUpdatesPolicy(s("notify"));
    m_updater->findUpdate(item(s("1300"), s("5.2")), false);
    EXPECT_EQ(shownBy(box), (Shown{true, false, s("Kestrix Update Available"),
                                   s("Kestrix 5.2 is now available."), true, s("Install Update")}));
    // The action button is the default only while it is offered. Once the download starts it must
    // lose that role again, as checked further down, or Return could still reach a hidden button.
    EXPECT_TRUE(box.actionButton()->isDefault());
    EXPECT_FALSE(box.detailsButton()->isDefault());
    EXPECT_EQ(box.detailsButton()->text(), s("View Details…"));

    driver()->showDownloadInitiated();
    // The expected length must be known before progress can be written. Megabytes are decimal:
    // 1200000 of 2500000 bytes reads 1.2 MB of 2.5 MB, where units of 1048576 bytes would give 1.1
    // and 2.4.
    driver()->showDownloadDidReceiveExpectedContentLength(2500000);
    driver()->showDownloadDidReceiveData(1200000);
    EXPECT_EQ(shownBy(box),
              (Shown{false, true, s("Downloading update…"), s("Downloaded 1.2 MB of 2.5 MB…"), false, {}}));
    EXPECT_FALSE(box.actionButton()->isDefault());

    driver()->showDownloadDidStartExtractingUpdate();
    // The percentage is cut off and not rounded: 0.456 is 45.6 percent and shows as 45.
    driver()->showExtractionReceivedProgress(0.456);
    EXPECT_EQ(shownBy(box), (Shown{false, true, s("Extracting update…"), s("Extracted 45%…"), false, {}}));

    // The version in "Relaunch to use Kestrix 5.2." comes from the item found earlier; the driver
    // does not pass it again.
    driver()->showReadyToInstallAndRelaunch([](KesUpdateChoice) {});
    EXPECT_EQ(shownBy(box), (Shown{true, false, s("Kestrix Update Ready"), s("Relaunch to use Kestrix 5.2."),
                                   true, s("Relaunch")}));

    // Installing has no detail to report, so the second line must be emptied and not keep the
    // relaunch text.
    driver()->showInstallingUpdate(false, [] {});
    EXPECT_EQ(shownBy(box), (Shown{false, true, s("Installing update…"), s(""), false, {}}));
}

TEST_F(KesPrefsUpdatesBoxTest, TheLastCheckAgesWhileWaitingAndABuildWithoutUpdatesSaysSo)
{
    // The remembered build equals the running one, so there is no newer version to look for at
    // start. With automatic checks off as well, the controller starts in the waiting status, whose
    // second line shows the age of the last check.
    XVDefaults::defaults().setInteger(kBuild, KesUpdatesController::LastUpdateFoundVersionKey);
    XVDefaults::defaults().setObject(kNow.addSecs(-3 * 3600), KesUpdatesController::LastUpdateInfoDateKey);
    m_updater->checksAutomatically = false;
    makeController();
    KesPrefsUpdatesBoxViewController box(m_services);
    EXPECT_EQ(box.secondaryLabel()->text(), s("Last checked: 3 hours ago"));
    // Only the clock of the labels moves; the stored check date stays. The check is now two days
    // and three hours old, which is written in whole days as "2 days ago". The text changes when
    // refreshRelativeTime() is called.
    KesPrefsControls::setClockForTesting([] { return kNow.addDays(2); });
    box.refreshRelativeTime();
    EXPECT_EQ(box.secondaryLabel()->text(), s("Last checked: 2 days ago"));

    // A box built after this finds no controller in the services. Asking it for the release notes
    // must then do nothing: no sheet is made, and the check item at the top of its menu is
    // disabled.
    m_services.controller.reset();
    KesPrefsUpdatesBoxViewController none(m_services);
    EXPECT_EQ(none.primaryLabel()->text(), s("Updates are not available in this build"));
    none.showReleaseNotes();
    EXPECT_FALSE(none.releaseNotesSheet());
    EXPECT_FALSE(none.menu()->actions().first()->isEnabled());
}

TEST_F(KesPrefsUpdatesBoxTest, TheMenuFollowsTheSessionTheOverrideThePolicyAndTheBetaSwitch)
{
    makeController();
    KesPrefsUpdatesBoxViewController box(m_services);
    QMenu *menu = box.menu();
    // menu() returns the same object on each call but brings the state of its items up to date.
    // That is why the bare box.menu() calls below matter: without them the checks that follow
    // would read old states.
    EXPECT_EQ(box.menu(), menu) << "built once";
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << (action->isSeparator() ? s("-") : action->text());
    EXPECT_EQ(titles, (QStringList{s("Check for updates"), s("Check in background"), s("-"),
                                   s("Automatic updates"), s("Include beta versions")}));
    EXPECT_EQ(box.checkItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_TRUE(box.checkItem()->isEnabled());
    EXPECT_FALSE(box.backgroundCheckItem()->isVisible()) << "no override feed";

    m_updater->setInSession(true);
    box.menu();
    EXPECT_FALSE(box.checkItem()->isEnabled()) << "a session is running";
    m_updater->setInSession(false);
    // The setting alone is enough to reveal the background check; the controller does not have to
    // be made again.
    XVDefaults::defaults().setString(s("https://override.invalid/appcast.xml"),
                                     KesUpdatesController::AppcastOverrideURLKey);
    box.menu();
    EXPECT_TRUE(box.backgroundCheckItem()->isVisible());
    EXPECT_TRUE(box.checkItem()->isEnabled());
    // Drops the calls recorded while the controller started, so the list holds just what the two
    // menu items ask for.
    m_updater->calls.clear();
    box.backgroundCheckItem()->trigger();
    box.checkItem()->trigger();
    EXPECT_EQ(m_updater->calls, (QStringList{s("backgroundCheck"), s("check")}));

    // Notify means checks without downloads. The menu writes this straight to the updater, and the
    // check marks are read back after the next menu() call.
    box.notifyItem()->trigger();
    EXPECT_TRUE(m_updater->checksAutomatically);
    EXPECT_FALSE(m_updater->downloadsAutomatically);
    box.menu();
    EXPECT_EQ(
        (QList<bool>{box.offItem()->isChecked(), box.notifyItem()->isChecked(), box.autoItem()->isChecked()}),
        (QList<bool>{false, true, false}));
    box.offItem()->trigger();
    EXPECT_FALSE(m_updater->checksAutomatically);
    // The value 4 leaves the policy where the item before it put it: off is still the one checked.
    box.updatesOptionClicked(4);
    box.menu();
    EXPECT_EQ(
        (QList<bool>{box.offItem()->isChecked(), box.notifyItem()->isChecked(), box.autoItem()->isChecked()}),
        (QList<bool>{true, false, false}));

    // The switch is tested against its present value, since the keys were cleared and the starting
    // value need not be false.
    const bool beta = XVDefaults::defaults().boolForKey(KesUpdatesController::BetaUpdatesKey);
    box.betaItem()->trigger();
    EXPECT_EQ(XVDefaults::defaults().boolForKey(KesUpdatesController::BetaUpdatesKey), !beta);
    box.menu();
    EXPECT_EQ(box.betaItem()->isChecked(), !beta);
}

TEST_F(KesPrefsUpdatesBoxTest, TheReleaseNotesOpenAloneOverTheWindowAndMarkTheUpdateSeen)
{
    makeController();
    m_services.controller->setUpdatesPolicy(s("notify"));
    m_updater->findUpdate(item(s("1300"), s("5.2")), false);
    // The news must still be waiting here, otherwise the later check that opening the notes marks
    // it as seen would prove nothing.
    ASSERT_TRUE(m_services.controller->showSubtleNotification());
    // Declared before the box and so destroyed after it. The box's view goes into this window,
    // which lets the test check that the sheet takes the window as its parent.
    QWidget window;
    KesPrefsUpdatesBoxViewController box(m_services);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(box.view());
    window.show();

    // Another settings sheet open at the time closes first.
    int dismissRequests = 0;
    // Counts the requests that ask open sheets to close. Opening the notes must send exactly one.
    platform::NotificationObservation observation(KesPrefsSheetHost::dismissAllSheetsNotificationName(),
                                                  nullptr,
                                                  [&](const platform::Notification &) { ++dismissRequests; });
    box.detailsButton()->click();
    ASSERT_TRUE(box.releaseNotesSheet());
    EXPECT_TRUE(box.releaseNotesSheet()->isVisible());
    EXPECT_EQ(box.releaseNotesSheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box.releaseNotesSheet()->parentWidget(), &window);
    EXPECT_EQ(dismissRequests, 1);
    EXPECT_FALSE(m_services.controller->showSubtleNotification());
    EXPECT_EQ(box.releaseNotesViewController()->actionButton()->text(), s("Install Update"));

    // A sheet that another settings controller is about to open closes the notes; they open again as made.
    KesPrefsSheetHost other;
    // Closing through another host only hides the notes. The pointer taken next shows that the
    // same dialog is used again and not a second one built.
    other.dismissAllPreferenceSheets();
    EXPECT_FALSE(box.releaseNotesSheet()->isVisible());
    QDialog *sheet = box.releaseNotesSheet();
    box.showReleaseNotes();
    EXPECT_EQ(box.releaseNotesSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    box.releaseNotesViewController()->notNowButton()->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(KesPrefsUpdatesBoxTest, TheBannerShowsOnlyWhileNewsWaitsAndNeverOverTheAppPane)
{
    makeController();
    // Placeholder panes keep the window real while their contents stay out of the test. The banner
    // is the only true part.
    KesPrefsWindowController::PaneFactories panes = KesPrefsWindowController::PaneFactories::placeholders();
    panes.banner = KesPrefsUpdatesBannerViewController::factory();
    KesPrefsWindowController controller(m_services, panes);
    controller.showWindow();
    auto *banner = dynamic_cast<KesPrefsUpdatesBannerViewController *>(controller.banner());
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->view()->isVisible());
    // Taken while the banner is hidden, as the measure for both later checks: the window must grow
    // above it and finally return to exactly this height.
    const int plainHeight = controller.window()->height();

    m_services.controller->setUpdatesPolicy(s("notify"));
    m_updater->findUpdate(item(s("1300"), s("5.2")), false);
    EXPECT_TRUE(banner->view()->isVisible());
    EXPECT_EQ(banner->primaryLabel()->text(), s("Kestrix Update Available"));
    EXPECT_GT(controller.window()->height(), plainHeight) << "the window makes room for the banner";

    // The update still waits while the App pane shows, so the banner has to come back by itself
    // when the pane changes to General.
    ASSERT_TRUE(controller.switchToPane(s("App")));
    EXPECT_FALSE(banner->view()->isVisible());
    ASSERT_TRUE(controller.switchToPane(s("General")));
    EXPECT_TRUE(banner->view()->isVisible());
    // The click reaches the services, which only count it here. No notes are opened, so the banner
    // stays until the test calls didShowReleaseNotes() itself.
    banner->detailsButton()->click();
    EXPECT_EQ(m_services.openedSoftwareUpdate, 1);

    // Seen: the banner goes and the window gives the room back.
    m_services.controller->didShowReleaseNotes();
    EXPECT_FALSE(banner->view()->isVisible());
    EXPECT_EQ(controller.window()->height(), plainHeight);
    controller.window()->close();
}

} // namespace
