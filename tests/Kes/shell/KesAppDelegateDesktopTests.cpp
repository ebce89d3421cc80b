// The application delegate on the test desktop: the trust state as the session's accessibility bus
// reports it, the status menu that explains it, housekeeping driven by real input, and the program as a
// user starts it with a fresh home.

#include "Kes/shell/KesAppDelegate.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "KesShellFakes.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"

#include "Platform/a11ystatus/linux/DBusAccessibilityStatus.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

#include <signal.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Switches the session's accessibility off for the scope and on again after it, whatever happens.
class AccessibilitySwitchedOff {
public:
    AccessibilitySwitchedOff() { m_status.setEnabled(false, nullptr); }
    ~AccessibilitySwitchedOff() { m_status.setEnabled(true, nullptr); }
    void switchOn() { m_status.setEnabled(true, nullptr); }

private:
    platform::DBusAccessibilityStatus m_status;
};

// The menu as it is on screen, saved for a person to look at.
QString screenshot(QMenu *menu, const QString &name)
{
    const QString path = QDir::tempPath() + s("/") + name + s(".png");
    QGuiApplication::primaryScreen()->grabWindow(menu->winId()).save(path);
    return path;
}

TEST(KesAppDelegateDesktop, TheTrayMenuExplainsMissingAccessibilityUntilHousekeepingSeesItOn)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    KesAppInfo::registerProviderClass();
    HVAppInfo::resetForTesting();
    XVDefaults::defaults().registerDefaults(KesAppDelegate::appInitialDefaults());
    AccessibilitySwitchedOff off;
    platform::AccessibilityStatus::setShared(nullptr); // the session's own
    XVUniversalAccessHelper accessHelper;
    ASSERT_FALSE(accessHelper.isAxEnabled());

    auto alerts = std::make_shared<kestest::FakeAlerts>();
    KesAppDelegate::Services services;
    services.alerts = alerts;
    services.accessHelper = &accessHelper;
    services.terminate = [](int) {
    };
    services.firstPort = 0;
    services.portCount = 1;
    {
        KesAppDelegate delegate(std::move(services));
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(
            kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
        ASSERT_TRUE(alerts->shown.isEmpty());
        EXPECT_FALSE(delegate.kesIsGo());

        KesStatusItem *item = delegate.statusItem();
        ASSERT_NE(item, nullptr);
        QMenu *menu = item->menu();
        menu->popup(QPoint(400, 300));
        ASSERT_TRUE(kestest::pumpUntil([&] { return menu->isVisible(); }));
        kestest::pumpFor(300);
        EXPECT_FALSE(item->appearAction()->isVisible());
        EXPECT_TRUE(item->infoAction()->isVisible());
        EXPECT_EQ(item->infoAction()->text(), s("Accessibility access is required"));
        std::cout << "menu with accessibility off: "
                  << screenshot(menu, s("kestrix-tray-ax-off")).toStdString() << std::endl;

        // The user switches accessibility on; a modifier press anywhere runs housekeeping, whose refresh
        // brings the appear switch back within its interval (at once, then after 0.1, 0.5 and 1.5 s).
        off.switchOn();
        ASSERT_TRUE(kestest::xdotool({s("key"), s("shift")}));
        EXPECT_TRUE(kestest::pumpUntil([&] { return item->appearAction()->isVisible(); }, 2500));
        EXPECT_FALSE(item->infoAction()->isVisible());
        EXPECT_TRUE(delegate.kesIsGo());
        kestest::pumpFor(300);
        std::cout << "menu with accessibility on: " << screenshot(menu, s("kestrix-tray-ax-on")).toStdString()
                  << std::endl;
        menu->hide();
        delegate.applicationWillTerminate();
    }
    XVDefaults::setDefaultsForTesting(nullptr);
}

// The program started as a user would, with a home of its own: it opens its store at launch and has the
// key layout read before the first key press.
TEST(KesAppDelegateDesktop, AFreshLaunchMakesTheStoreAndReadsTheKeyLayoutFirst)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    const QString home = kestest::makeTempDir();
    const QString program = QCoreApplication::applicationDirPath() + s("/Kestrix");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("XDG_DATA_HOME"), home + s("/data"));
    env.insert(s("XDG_CACHE_HOME"), home + s("/cache"));
    env.insert(s("XDG_CONFIG_HOME"), home + s("/config"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted());

    const QString store = home + s("/data/Kestrix/Data/Kestrix.sqlite");
    QByteArray errors;
    const bool launched = kestest::pumpUntil(
        [&] {
            errors += process.readAllStandardError();
            return errors.contains("Start-up steps:");
        },
        30000);
    EXPECT_TRUE(launched) << errors.toStdString();
    EXPECT_TRUE(QFileInfo(store).isFile());

    ASSERT_TRUE(kestest::xdotool({s("key"), s("a")}));
    ASSERT_TRUE(kestest::xdotool({s("key"), s("ctrl")}));
    kestest::pumpFor(500);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(10000));
    errors += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("used before any refresh")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Fatal error")) << errors.toStdString();
}

} // namespace
