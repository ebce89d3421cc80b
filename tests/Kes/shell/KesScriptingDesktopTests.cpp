// The scripting commands on the test desktop's private session bus, sent by gdbus as another program
// would, with the event pipeline recorded.

#include "Kes/shell/KesAppDelegate.h"

#include "KesShellFakes.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/hotkey/linux/X11GlobalHotKey.h"
#include "Platform/keyboard/Keyboard.h"
#include "Platform/scripting/linux/DBusScriptingEndpoint.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Counts the events that arrive and drops them, so a test can see that a command or shortcut got
// through without any real processing.
class RecordingPipeline : public KesEventProcessing {
public:
    int events = 0;
    void processEvent(const KesEventPtr &) override { ++events; }
    void abandonCurrentEvent() override {}
};

struct GdbusResult {
    // Stays -1 when gdbus could not be started or had to be killed. That also differs from 0, so a
    // test that expects a refusal has to look at `err` as well.
    int exitCode = -1;
    QString out;
    QString err;
};

// gdbus with the event loop turning, so that this process can answer the call it makes.
GdbusResult gdbus(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("gdbus"), args);
    GdbusResult result;
    if (!process.waitForStarted(5000))
        return result;
    if (!kestest::pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        // After ten seconds the call is given up. The short wait lets the killed process end
        // before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

GdbusResult call(const QString &method, const QStringList &arguments = {})
{
    // `arguments` follow the method name as gdbus expects them:
    // call("com.harrowind.kestrix.ShowSettings", {"General"}) ends in "--method
    // com.harrowind.kestrix.ShowSettings General".
    return gdbus(QStringList{"call", "--session", "--dest", "com.harrowind.kestrix", "--object-path",
                             "/com/harrowind/kestrix", "--method", method} +
                 arguments);
}

TEST(KesScriptingDesktop, CommandsArriveOverTheSessionBus)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    auto defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    // Comes before appInitialDefaults() and the delegate, so that they work with the in-memory
    // defaults and not with the user's stored settings.
    XVDefaults::setDefaultsForTesting(defaults);
    KesAppInfo::registerProviderClass();
    HVAppInfo::resetForTesting();
    defaults->registerDefaults(KesAppDelegate::appInitialDefaults());

    auto pipeline = std::make_shared<RecordingPipeline>();
    auto prefs = std::make_shared<kestest::FakePrefs>();
    KesAppDelegate::Services services;
    services.alerts = std::make_shared<kestest::FakeAlerts>();
    // Hands out the one object the test also holds, so the calls made on it can be read from
    // prefs->calls.
    services.makePrefs = [prefs] {
        return prefs;
    };
    services.eventPipeline = pipeline;
    services.makeSyntheticEvent = [] {
        return KesEvent::mockEvent();
    };
    services.scriptingEndpoint = std::make_shared<platform::DBusScriptingEndpoint>();
    // Does nothing, so a request to quit can't end the test program.
    services.terminate = [](int) {
    };
    services.makeStatusItem = false;
    services.handOffClipboardAtQuit = false;
    services.firstPort = 0;
    services.portCount = 1;
    {
        // The delegate lives in an inner block so that it is destroyed before the testing defaults
        // are taken away below.
        KesAppDelegate delegate(std::move(services));
        delegate.handleURL(QUrl("kestrix://launch"));
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        // Start-up goes on after applicationDidFinishLaunching() has returned. Its last step has
        // to show in the trace before commands are sent, or they could arrive too early.
        ASSERT_TRUE(
            kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
        ASSERT_TRUE(delegate.startupTrace().contains("scriptingCommands"));

        const GdbusResult appear = call("com.harrowind.kestrix.Appear");
        EXPECT_EQ(appear.exitCode, 0) << appear.err.toStdString();
        EXPECT_EQ(pipeline->events, 1) << "a synthetic event reached the pipeline";

        const GdbusResult bogus = call("com.harrowind.kestrix.ShowSettings", {"Bogus"});
        EXPECT_NE(bogus.exitCode, 0);
        // The caller gets a standard D-Bus error name together with a message that repeats the
        // rejected pane name.
        EXPECT_TRUE(bogus.err.contains("org.freedesktop.DBus.Error.InvalidArgs")) << bogus.err.toStdString();
        EXPECT_TRUE(bogus.err.contains("Invalid settings pane name: \"Bogus\"")) << bogus.err.toStdString();

        const GdbusResult general = call("com.harrowind.kestrix.ShowSettings", {"General"});
        EXPECT_EQ(general.exitCode, 0) << general.err.toStdString();
        EXPECT_TRUE(prefs->calls.contains("pane:General"));

        // Enabled through the standard properties interface: the setting follows, and the change is
        // announced with PropertiesChanged (watched by gdbus monitor).
        QProcess monitor;
        monitor.start("gdbus", {"monitor", "--session", "--dest", "com.harrowind.kestrix", "--object-path",
                                "/com/harrowind/kestrix"});
        ASSERT_TRUE(monitor.waitForStarted(5000));
        // waitForStarted() says only that the process runs. The half second gives the monitor time
        // to subscribe, as a signal sent before that would not be seen.
        kestest::pumpFor(500);
        // Set takes the interface, the property and a variant; "<false>" is the text form of a
        // variant holding a boolean.
        const GdbusResult off =
            call("org.freedesktop.DBus.Properties.Set", {"com.harrowind.kestrix", "Enabled", "<false>"});
        EXPECT_EQ(off.exitCode, 0) << off.err.toStdString();
        // Read straight after the call: the setting has changed by the time the caller has its
        // reply.
        EXPECT_FALSE(defaults->boolForKey("KesEnabled"));
        EXPECT_FALSE(delegate.isKesEnabled());
        QByteArray watched;
        EXPECT_TRUE(kestest::pumpUntil([&] {
            // Reading empties the buffer and the signal's text may come in pieces, so the pieces
            // are collected before searching.
            watched += monitor.readAllStandardOutput();
            return watched.contains("PropertiesChanged") && watched.contains("false");
        }));
        // gdbus monitor runs until it is stopped.
        monitor.kill();
        monitor.waitForFinished(1000);

        const GdbusResult get =
            call("org.freedesktop.DBus.Properties.Get", {"com.harrowind.kestrix", "Enabled"});
        EXPECT_TRUE(get.out.contains("false")) << get.out.toStdString();
        call("org.freedesktop.DBus.Properties.Set", {"com.harrowind.kestrix", "Enabled", "<true>"});
        EXPECT_TRUE(delegate.isKesEnabled());
    }
    // Both settings are static and would carry over into the next test.
    XVDefaults::setDefaultsForTesting(nullptr);
    HVAppInfo::resetForTesting();
}

// The stored summon shortcut pressed by xdotool reaches the pipeline; one another program holds is reported.
TEST(KesScriptingDesktop, TheSummonShortcutSummonsAndATakenOneIsReported)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    auto defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    XVDefaults::setDefaultsForTesting(defaults);
    KesAppInfo::registerProviderClass();
    HVAppInfo::resetForTesting();
    defaults->registerDefaults(KesAppDelegate::appInitialDefaults());
    // Key code 40 with Command and Option is the combination xdotool presses below as ctrl+alt+k:
    // Command is matched by Ctrl, Option by Alt and code 40 by K. It is stored before launch,
    // where the shortcut is registered.
    defaults->setObject(
        QVariantMap{{"keyCode", 40}, {"modifiers", platform::KeyFlagCommand | platform::KeyFlagOption}},
        "KeyboardShortcut_Appear");

    const auto launch = [](KesAppDelegate &delegate) {
        delegate.handleURL(QUrl("kestrix://launch"));
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    };
    // Builds a fresh set on every call, each with its own X11GlobalHotKey, so the two delegates
    // below compete for the combination as separate programs would.
    const auto services = [](std::shared_ptr<RecordingPipeline> pipeline,
                             std::shared_ptr<kestest::FakeAlerts> alerts) {
        KesAppDelegate::Services s;
        s.alerts = std::move(alerts);
        s.eventPipeline = std::move(pipeline);
        s.makeSyntheticEvent = [] {
            return KesEvent::mockEvent();
        };
        s.hotKey = std::make_shared<platform::X11GlobalHotKey>();
        s.terminate = [](int) {
        };
        s.makeStatusItem = false;
        s.handOffClipboardAtQuit = false;
        s.firstPort = 0;
        s.portCount = 1;
        return s;
    };
    {
        auto pipeline = std::make_shared<RecordingPipeline>();
        auto alerts = std::make_shared<kestest::FakeAlerts>();
        KesAppDelegate delegate(services(pipeline, alerts));
        launch(delegate);
        ASSERT_TRUE(kestest::xdotool({"key", "ctrl+alt+k"}));
        // The key press comes back through the X server, so the event loop has to turn before it
        // can be counted.
        EXPECT_TRUE(kestest::pumpUntil([&] { return pipeline->events == 1; }));
        EXPECT_TRUE(alerts->shown.isEmpty());

        // A second program with the same combination: its grab is refused, and the user is told.
        auto otherAlerts = std::make_shared<kestest::FakeAlerts>();
        // The first delegate must still be alive here; once it is gone, its grab is gone too and
        // this one would succeed.
        KesAppDelegate other(services(std::make_shared<RecordingPipeline>(), otherAlerts));
        launch(other);
        // Checked without pumping, because the refusal is reported during launch. An ASSERT, since
        // shown[0] is read next.
        ASSERT_EQ(otherAlerts->shown.size(), 1);
        EXPECT_EQ(otherAlerts->shown[0].first, "Keyboard Shortcut Unavailable");
    }
    XVDefaults::setDefaultsForTesting(nullptr);
    HVAppInfo::resetForTesting();
}

} // namespace
