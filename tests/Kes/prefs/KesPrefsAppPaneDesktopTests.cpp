// The App pane in the running program: the built Kestrix with a fresh home, its settings opened on the
// session bus, keys pressed through XTest and controls found through AT-SPI. Tab reaches every control of
// the pane; Ctrl+Alt+D opens the developer settings there and nowhere else; "Send crash reports" starts
// the crash reporter at the next launch, not in the running copy.

#include "Platform/plist/PropertyList.h"
#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QRectF developerSettingsFrame()
{
    return kestest::visibleWindowFrame(s("Developer Settings"));
}

QString nameOf(const XVUIElementRef &element)
{
    const QString title = element->title();
    return title.isEmpty() ? element->stringAttributeWithName(s("AXDescription")) : title;
}

class KesPrefsAppPaneDesktop : public ::testing::Test {
protected:
    QString m_home;
    std::unique_ptr<kestest::KestrixProcess> m_kestrix;

    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable());
        m_home = kestest::makeTempDir();
        start();
    }
    void TearDown() override
    {
        if (m_kestrix)
            m_kestrix->stop();
    }
    void start()
    {
        kestest::KestrixProcess::Options options;
        options.home = m_home;
        // The crash reporter's own handlers, as in a release build.
        options.environment.insert(s("ASAN_OPTIONS"),
                                   qEnvironmentVariable("ASAN_OPTIONS") + s(":handle_segv=0:detect_leaks=0"));
        m_kestrix = std::make_unique<kestest::KestrixProcess>(options);
        ASSERT_TRUE(m_kestrix->start());
        ASSERT_TRUE(m_kestrix->waitUntilReady()) << m_kestrix->output().toStdString();
    }
    qint32 pid() const { return qint32(m_kestrix->pid()); }

    void open(const QString &pane)
    {
        ASSERT_TRUE(kestest::showSettings(pane));
        ASSERT_TRUE(kestest::pumpUntil([] { return !kestest::settingsWindowFrame().isEmpty(); }, 5000));
        kestest::pumpFor(400);
    }
    XVUIElementRef control(const QString &name)
    {
        return kestest::findInApp(
            pid(), [&](const XVUIElementRef &e) { return e->role() != s("AXWindow") && nameOf(e) == name; },
            5000);
    }
    /// The crash reporter's folder, which only a started reporter makes.
    bool crashReporterStarted() const
    {
        return QDir(m_kestrix->cacheFolder() + s("/com.harrowind.kestrix/KesCrashes")).exists();
    }
    QVariant storedSetting(const QString &key) const
    {
        return platform::PropertyList::readFile(m_kestrix->configFolder() +
                                                s("/kestrix/com.harrowind.kestrix.plist"))
            .toMap()
            .value(key);
    }
};

TEST_F(KesPrefsAppPaneDesktop, TabReachesEveryControlAndCtrlAltDWorksOnlyHere)
{
    // On the General pane Ctrl+Alt+D is not the settings' key.
    open(s("General"));
    kestest::pressKey(s("ctrl+alt+d"));
    kestest::pumpFor(1500);
    EXPECT_TRUE(developerSettingsFrame().isEmpty());

    open(s("App"));
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("app-pane")).toStdString() << std::endl;
    QStringList reached;
    for (int press = 0; press < 14; ++press) {
        kestest::pressKey(s("Tab"));
        kestest::pumpFor(200);
        const XVUIElementRef focused = kestest::findInApp(
            pid(),
            [](const XVUIElementRef &e) {
                // The window's frame keeps the focused state of the window it holds.
                return e->focused() && e->role() != s("AXApplication") && e->role() != s("AXWindow") &&
                       nameOf(e) != s("Kestrix");
            },
            1000);
        if (focused && !reached.contains(nameOf(focused)))
            reached.append(nameOf(focused));
    }
    for (const char *name : {"harrowind.com", "Guide", "Email", "Forum", "Update Options", "Start at login",
                             "Kestrix Tools", "Show in menu bar", "Send crash reports"})
        EXPECT_TRUE(reached.contains(s(name))) << name << " not in " << reached.join(s(", ")).toStdString();

    kestest::pressKey(s("ctrl+alt+d"));
    EXPECT_TRUE(kestest::pumpUntil([] { return !developerSettingsFrame().isEmpty(); }, 5000))
        << "Ctrl+Alt+D on the App pane opened no developer settings";
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("app-pane-developer-settings")).toStdString()
              << std::endl;
}

TEST_F(KesPrefsAppPaneDesktop, CrashReportsTurnedOnStartTheReporterAtTheNextLaunch)
{
    EXPECT_FALSE(crashReporterStarted());
    open(s("App"));
    const XVUIElementRef checkbox = control(s("Send crash reports"));
    ASSERT_TRUE(checkbox);
    kestest::clickElement(checkbox);
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return storedSetting(s("EnableCrashReports")) == QVariant(true); }, 5000));
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("app-pane-crash-reports-on")).toStdString()
              << std::endl;
    // Read once at start-up: the running copy goes on without a reporter.
    kestest::pumpFor(500);
    EXPECT_FALSE(crashReporterStarted());

    m_kestrix->stop();
    start();
    EXPECT_TRUE(crashReporterStarted()) << m_kestrix->output().toStdString();
    EXPECT_EQ(storedSetting(s("EnableCrashReports")), QVariant(true));
}

TEST_F(KesPrefsAppPaneDesktop, DeveloperModeSwitchedOnInTheSettingsFileIsShownOnEveryPane)
{
    // The pane's height without the strip, to compare with.
    open(s("App"));
    const qreal plainHeight = kestest::settingsWindowFrame().height();
    m_kestrix->stop();
    // Written behind the program's back, as an edit of the settings file would.
    QVariantMap settings = platform::PropertyList::readFile(m_kestrix->configFolder() +
                                                            s("/kestrix/com.harrowind.kestrix.plist"))
                               .toMap();
    settings.insert(s("DeveloperMode"), true);
    QFile file(m_kestrix->configFolder() + s("/kestrix/com.harrowind.kestrix.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(platform::PropertyList::toData(settings, platform::PropertyList::Format::Xml));
    file.close();
    start();
    for (const char *pane : {"General", "App"}) {
        SCOPED_TRACE(pane);
        open(s(pane));
        const XVUIElementRef strip = kestest::findInApp(
            pid(),
            [](const XVUIElementRef &e) {
                return nameOf(e).startsWith(s("Developer Mode is on: Kestrix installs unsigned extensions"));
            },
            5000);
        ASSERT_TRUE(strip);
        // On screen, inside the window, which grew to hold it.
        EXPECT_TRUE(kestest::settingsWindowFrame().intersects(strip->frame()))
            << strip->frame().y() << " " << kestest::settingsWindowFrame().y();
        if (s(pane) == s("App")) {
            EXPECT_GT(kestest::settingsWindowFrame().height(), plainHeight + 20);
        }
        std::cerr << "screenshot: "
                  << kestest::saveScreenshot(s("developer-mode-") + s(pane).toLower()).toStdString()
                  << std::endl;
    }
}

} // namespace
