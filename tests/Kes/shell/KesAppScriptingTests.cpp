// The scripting commands, the summon shortcut and the clipboard at quit, as the application delegate
// answers them with the other subsystems recorded.

#include "Kes/shell/KesAppDelegate.h"

#include "KesShellFakes.h"
#include "Kes/shell/KesTerminationSignals.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/hotkey/fake/FakeGlobalHotKey.h"
#include "Platform/keyboard/Keyboard.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "Platform/scripting/fake/FakeScriptingEndpoint.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class RecordingPipeline : public KesEventProcessing {
public:
    QList<KesEventPtr> events;
    int abandoned = 0;
    void processEvent(const KesEventPtr &event) override { events.append(event); }
    void abandonCurrentEvent() override { ++abandoned; }
};

class KesAppScriptingTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<kestest::FakeAlerts> m_alerts = std::make_shared<kestest::FakeAlerts>();
    std::shared_ptr<kestest::FakePrefs> m_prefs = std::make_shared<kestest::FakePrefs>();
    std::shared_ptr<RecordingPipeline> m_pipeline = std::make_shared<RecordingPipeline>();
    std::shared_ptr<platform::FakeGlobalHotKey> m_hotKey = std::make_shared<platform::FakeGlobalHotKey>();
    std::shared_ptr<platform::FakeScriptingEndpoint> m_endpoint =
        std::make_shared<platform::FakeScriptingEndpoint>();
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    QList<bool> m_keyboardModes;
    QStringList m_shown;
    QList<int> m_terminations;

    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(m_defaults);
        m_defaults->registerDefaults(KesAppDelegate::appInitialDefaults());
        platform::Pasteboard::setShared(m_pasteboard);
    }
    void TearDown() override
    {
        platform::Pasteboard::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
        HVAppInfo::resetForTesting();
    }

    KesAppDelegate::Services services()
    {
        KesAppDelegate::Services s;
        s.alerts = m_alerts;
        s.makePrefs = [this] {
            return m_prefs;
        };
        s.eventPipeline = m_pipeline;
        s.makeSyntheticEvent = [] {
            return KesEvent::mockEvent();
        };
        s.setDisplayKeyboardMode = [this](bool on) {
            m_keyboardModes.append(on);
        };
        s.showIconPicker = [this] {
            m_shown.append("iconPicker");
        };
        s.hotKey = m_hotKey;
        s.scriptingEndpoint = m_endpoint;
        s.terminate = [this](int status) {
            m_terminations.append(status);
        };
        s.makeStatusItem = false;
        s.firstPort = 0;
        s.portCount = 1;
        return s;
    }

    void launch(KesAppDelegate &delegate)
    {
        delegate.handleURL(QUrl("kestrix://launch")); // no first-run settings window
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(
            kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
    }
};

TEST_F(KesAppScriptingTest, AppearMakesASyntheticEventForThePipelineInKeyboardMode)
{
    KesAppDelegate delegate(services());
    launch(delegate);
    ASSERT_TRUE(m_endpoint->isStarted());
    m_endpoint->commands()->appear();
    ASSERT_EQ(m_pipeline->events.size(), 1);
    EXPECT_EQ(m_pipeline->events[0], delegate.nextScriptEvent());
    EXPECT_EQ(m_keyboardModes, QList<bool>{true});

    // While an action runs, a summon waits unless AllowSummonDuringAction is on; a script's popupAgain
    // goes through without keyboard mode.
    delegate.beginServicesWorkInBackground();
    delegate.appear();
    EXPECT_EQ(m_pipeline->events.size(), 1);
    delegate.popupAgain();
    EXPECT_EQ(m_pipeline->events.size(), 2);
    EXPECT_EQ(m_keyboardModes.size(), 1);
    m_defaults->setObject(true, "AllowSummonDuringAction");
    delegate.appear();
    EXPECT_EQ(m_pipeline->events.size(), 3);
}

TEST_F(KesAppScriptingTest, ShowSettingsSwitchesPanesAndRefusesUnknownOnes)
{
    KesAppDelegate delegate(services());
    launch(delegate);
    const std::shared_ptr<platform::ScriptingCommands> commands = m_endpoint->commands();
    EXPECT_EQ(commands->showSettings(QString()), std::nullopt);
    EXPECT_EQ(m_prefs->calls.value(0), "center") << "no pane: the window on its current pane";
    EXPECT_EQ(commands->showSettings("Actions"), std::nullopt);
    EXPECT_TRUE(m_prefs->calls.contains("pane:Actions"));

    m_prefs->calls.clear();
    m_prefs->visible = false;
    EXPECT_EQ(commands->showSettings("Bogus"),
              std::optional<QString>("Invalid settings pane name: \"Bogus\""));
    EXPECT_FALSE(m_prefs->calls.contains("show"));
    const KesApp::CommandResult result = delegate.app()->perform("show settings", {{"pane", "Bogus"}});
    EXPECT_EQ(result.errorNumber, -50);

    commands->showIconPicker();
    EXPECT_EQ(m_shown, QStringList{"iconPicker"});
    // The settings' menu item opens the same picker, with Ctrl+Alt+I.
    QObject owner;
    QAction *item = delegate.prefsIconPickerMenuItem(&owner);
    EXPECT_EQ(item->text(), "Icon Picker");
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+Alt+I"));
    item->trigger();
    EXPECT_EQ(m_shown, (QStringList{"iconPicker", "iconPicker"}));
    EXPECT_EQ(delegate.app()->perform("no such command", {}).errorNumber, 0);
}

TEST_F(KesAppScriptingTest, EnabledIsTheAppearSwitchAndIsAnnouncedWhenItChanges)
{
    KesAppDelegate delegate(services());
    launch(delegate);
    const std::shared_ptr<platform::ScriptingCommands> commands = m_endpoint->commands();
    EXPECT_TRUE(commands->enabled());
    commands->setEnabled(false);
    EXPECT_FALSE(m_defaults->boolForKey("KesEnabled"));
    EXPECT_FALSE(delegate.isKesEnabled());
    delegate.setKesEnabled(true); // the status menu's "Appear automatically"
    EXPECT_TRUE(commands->enabled());
    EXPECT_EQ(m_endpoint->announced(), (QList<bool>{false, true}));
}

TEST_F(KesAppScriptingTest, TheStoredSummonShortcutIsGrabbedAndItsPressSummons)
{
    const quint64 commandOption = platform::KeyFlagCommand | platform::KeyFlagOption;
    m_defaults->setObject(QVariantMap{{"keyCode", 40}, {"modifiers", commandOption}},
                          "KeyboardShortcut_Appear");
    KesAppDelegate delegate(services());
    launch(delegate);
    EXPECT_EQ(m_hotKey->registered(), (std::optional<std::pair<quint16, quint64>>{{40, commandOption}}));
    ASSERT_TRUE(m_hotKey->press());
    EXPECT_EQ(m_pipeline->events.size(), 1);

    // A new combination from the settings window is grabbed in place of the old one.
    m_defaults->setObject(QVariantMap{{"keyCode", 1}, {"modifiers", platform::KeyFlagControl}},
                          "KeyboardShortcut_Appear");
    EXPECT_EQ(m_hotKey->registered(),
              (std::optional<std::pair<quint16, quint64>>{{1, platform::KeyFlagControl}}));
    m_defaults->removeObjectForKey("KeyboardShortcut_Appear");
    EXPECT_EQ(m_hotKey->registered(), std::nullopt);
    EXPECT_TRUE(m_alerts->shown.isEmpty());
}

TEST_F(KesAppScriptingTest, AShortcutHeldByAnotherProgramIsReported)
{
    m_hotKey->setRefusal(platform::GlobalHotKey::Result::TakenByOtherClient);
    m_defaults->setObject(QVariantMap{{"keyCode", 40}, {"modifiers", platform::KeyFlagCommand}},
                          "KeyboardShortcut_Appear");
    KesAppDelegate delegate(services());
    launch(delegate);
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0].first, "Keyboard Shortcut Unavailable");
}

TEST_F(KesAppScriptingTest, QuittingHandsTheClipboardToTheManagerOnce)
{
    m_pasteboard->setHandOffAnswer(true);
    KesAppDelegate delegate(services());
    launch(delegate);
    delegate.quit();
    delegate.applicationWillTerminate(); // main runs it again after the event loop ends
    EXPECT_EQ(m_pasteboard->handOffRequests(),
              QList<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
    EXPECT_EQ(m_terminations, QList<int>{0});
    EXPECT_TRUE(m_pasteboard->keeperRequests().isEmpty()) << "the manager has it";
}

// Without a manager to take it, the clipboard goes to the helper program's keeper.
TEST_F(KesAppScriptingTest, QuittingWithoutAManagerHandsTheClipboardToTheKeeper)
{
    KesAppDelegate delegate(services());
    launch(delegate);
    delegate.quit();
    EXPECT_EQ(m_pasteboard->handOffRequests().size(), 1);
    const QStringList keepers = m_pasteboard->keeperRequests();
    ASSERT_EQ(keepers.size(), 1);
    EXPECT_TRUE(keepers.first().endsWith(QStringLiteral("/Helper/KestrixEventMonitor")))
        << keepers.first().toStdString();
}

TEST_F(KesAppScriptingTest, SigtermQuitsThroughTheHandOff)
{
    KesAppDelegate delegate(services());
    launch(delegate);
    const KesTerminationSignals terminationSignals([&delegate] { delegate.quit(); });
    ::raise(SIGTERM);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_terminations.isEmpty(); }));
    EXPECT_EQ(m_pasteboard->handOffRequests().size(), 1);
}

} // namespace
