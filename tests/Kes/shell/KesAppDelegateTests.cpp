#include "Kes/shell/KesAppDelegate.h"
#include "Kes/capture/KesClickDetector.h"

#include "KesShellFakes.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kestest::FakeAlerts;
using kestest::FakeAuth;
using kestest::FakeInstaller;
using kestest::FakePrefs;

class KesAppDelegateTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<FakeAlerts> m_alerts = std::make_shared<FakeAlerts>();
    std::shared_ptr<FakeInstaller> m_installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<FakeAuth> m_auth = std::make_shared<FakeAuth>();
    std::shared_ptr<FakePrefs> m_prefs = std::make_shared<FakePrefs>();
    int m_prefsMade = 0;
    bool m_axEnabled = true;
    QList<int> m_terminations;
    QString m_dir = kestest::makeTempDir();

    void SetUp() override
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
        m_defaults->registerDefaults(KesAppDelegate::appInitialDefaults());
    }
    void TearDown() override { XVDefaults::setDefaultsForTesting(nullptr); }

    KesAppDelegate::Services services()
    {
        KesAppDelegate::Services s;
        s.alerts = m_alerts;
        s.installer = m_installer;
        s.authCoordinator = m_auth;
        s.makePrefs = [this] {
            ++m_prefsMade;
            return m_prefs;
        };
        s.axEnabled = [this] {
            return m_axEnabled;
        };
        s.terminate = [this](int status) {
            m_terminations.append(status);
        };
        s.makeStatusItem = false;
        s.firstPort = 0; // any free port
        s.portCount = 1;
        return s;
    }

    QUrl file(const QString &name, const QByteArray &contents = "x")
    {
        QFile f(m_dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        return QUrl::fromLocalFile(f.fileName());
    }
};

TEST_F(KesAppDelegateTest, LaunchesInOrderAndRecordsTheSteps)
{
    KesAppDelegate::Services s = services();
    s.makeStatusItem = true;
    KesAppDelegate delegate(std::move(s));
    delegate.handleURL(QUrl("kestrix://launch")); // keeps the first-run settings window out of the way

    delegate.applicationWillFinishLaunching();
    EXPECT_EQ(delegate.startupTrace(),
              (QStringList{"migratePrefs", "installURLEventHandler", "createStatusItem"}));
    ASSERT_NE(delegate.statusItem(), nullptr);
    EXPECT_FALSE(delegate.isWindowReady());

    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.httpServer(), nullptr);
    EXPECT_TRUE(delegate.httpServer()->handlers().contains("health"));
    EXPECT_TRUE(delegate.isWindowReady());
    EXPECT_FALSE(delegate.isKesEnabled()); // set by the observation that starts a moment later
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
    EXPECT_EQ(delegate.startupTrace(),
              (QStringList{"migratePrefs", "installURLEventHandler", "createStatusItem", "appStartTime",
                           "routeURLOpening", "startHttpServer", "registerHealthRoute", "windowReady",
                           "runDelayBlock", "observeKesEnabled"}));
    EXPECT_TRUE(delegate.isKesEnabled());
    EXPECT_EQ(m_prefsMade, 0) << "a request before launch ended suppresses the first-run settings window";

    // The enabled state follows the setting from now on.
    m_defaults->setObject(false, "KesEnabled");
    EXPECT_FALSE(delegate.isKesEnabled());
    EXPECT_FALSE(delegate.kesIsGo());

    delegate.applicationWillTerminate();
    EXPECT_TRUE(m_alerts->shown.isEmpty());
}

// A monitor that listens to nothing: the detector is only switched on and off here.
class SilentMonitor : public XVUniversalMonitor {
public:
    SilentMonitor() = default;
};

TEST_F(KesAppDelegateTest, TheClickDetectorIsMadeAtLaunchAndFollowsTheEnabledSetting)
{
    KesAppDelegate::Services s = services();
    KesClickDetector::Environment env;
    env.makeMonitor = [](quint64, XVUniversalMonitorBlock) {
        return std::make_shared<SilentMonitor>();
    };
    s.makeClickDetector = [env] {
        return std::make_shared<KesClickDetector>(env);
    };
    KesAppDelegate delegate(std::move(s));
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.clickDetector(), nullptr);
    EXPECT_TRUE(delegate.startupTrace().contains("createClickDetector"));
    EXPECT_FALSE(delegate.clickDetector()->isActive());
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
    EXPECT_TRUE(delegate.clickDetector()->isActive()) << "enabled, with accessibility";
    m_defaults->setObject(false, "KesEnabled");
    EXPECT_FALSE(delegate.clickDetector()->isActive());
    m_defaults->setObject(true, "KesEnabled");
    EXPECT_TRUE(delegate.clickDetector()->isActive());
    delegate.applicationWillTerminate();
}

TEST_F(KesAppDelegateTest, MissingAccessibilityOpensTheGeneralPaneAtLaunch)
{
    m_axEnabled = false;
    KesAppDelegate delegate(services());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.startupTrace().contains("showPrefs:General"));
    EXPECT_EQ(m_prefs->calls, (QStringList{"pane:General", "center", "show"}));
}

TEST_F(KesAppDelegateTest, AnExceptionDuringLaunchIsFatal)
{
    KesAppDelegate::Services s = services();
    s.makeStatusItem = true;
    s.installURLEventHandler = [] {
        throw std::runtime_error("socket in use");
    };
    KesAppDelegate delegate(std::move(s));
    delegate.applicationWillFinishLaunching();

    EXPECT_EQ(delegate.startupTrace(), (QStringList{"migratePrefs", "installURLEventHandler"}));
    EXPECT_EQ(delegate.statusItem(), nullptr);
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0].first, "Fatal Error");
    EXPECT_EQ(m_alerts->shown[0].second, "Unable to start Kestrix. (socket in use)");
    EXPECT_EQ(m_terminations, QList<int>{1});
    EXPECT_TRUE(delegate.hasTerminated());
}

TEST_F(KesAppDelegateTest, LaterInitialDefaultsWin)
{
    const QVariantMap merged =
        KesAppDelegate::mergedInitialDefaults({{{"A", 1}, {"B", 1}}, {{"B", 2}, {"C", 2}}, {{"C", 3}}});
    EXPECT_EQ(merged, (QVariantMap{{"A", 1}, {"B", 2}, {"C", 3}}));

    const QVariantMap own = KesAppDelegate::appInitialDefaults();
    EXPECT_EQ(own.value("KesEnabled"), true);
    EXPECT_EQ(own.value("ShowInMenuBar"), true);
    EXPECT_EQ(own.value("BetaUpdates"), KesAppDelegate::appIsBeta());
}

TEST_F(KesAppDelegateTest, MigratesTheLegacyHideIconSetting)
{
    KesAppDelegate delegate(services());
    m_defaults->setObject(true, "XVStatusItemHideIcon");
    delegate.migratePrefs();
    EXPECT_EQ(m_defaults->objectForKey("ShowInMenuBar"), false);
    EXPECT_FALSE(m_defaults->objectForKey("XVStatusItemHideIcon").isValid());

    // Only a number converts.
    m_defaults->setObject("yes", "XVStatusItemHideIcon");
    delegate.migratePrefs();
    EXPECT_EQ(m_defaults->objectForKey("XVStatusItemHideIcon"), "yes");
}

TEST_F(KesAppDelegateTest, TellsFileKindsByExtension)
{
    const struct {
        const char *path;
        KesFileKind kind;
    } cases[] = {
        {"/a/b.kestrixext", KesFileKind::ExtensionFolder},
        {"/a/b.kestrixext/", KesFileKind::ExtensionFolder},
        {"/a/b.KESTRIXEXT", KesFileKind::None}, // compared as stored
        {"/a/b.kestrixextz", KesFileKind::ZippedExtension},
        {"/a/b.kestrixtxt", KesFileKind::SnippetFile},
        {"/a/b.kestrixconfig", KesFileKind::ConfigFile},
        {"/a/b.Kestrixconfig", KesFileKind::None},
        {"/a/b.js", KesFileKind::SnippetFile},
        {"/a/b.TS", KesFileKind::SnippetFile},
        {"/a/b.YML", KesFileKind::SnippetFile}, // snippet extensions compare lower-cased
        {"/a/b.yaml", KesFileKind::SnippetFile},
        {"/a/b.txt", KesFileKind::None},
        {"/a/kestrixext", KesFileKind::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(KesAppDelegate::fileKindForURL(QUrl::fromLocalFile(c.path)), c.kind);
    }
    EXPECT_EQ(KesAppDelegate::fileKindForURL(QUrl("https://example.com/b.kestrixext")), KesFileKind::None);
}

TEST_F(KesAppDelegateTest, OnlyTheLastRequestBeforeLaunchRuns)
{
    KesAppDelegate delegate(services());
    delegate.openURLs({file("a.kestrixtxt"), file("b.js")});
    EXPECT_TRUE(delegate.hasDelayBlock());
    delegate.handleURL(QUrl("kestrix://launch"));
    EXPECT_TRUE(m_installer->calls.isEmpty());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(m_installer->calls.isEmpty()) << "the URL replaced the block of the two files";
    EXPECT_FALSE(delegate.hasDelayBlock());

    // After launch requests run at once, each file by its kind, unknown kinds skipped.
    delegate.openURLs({file("c.kestrixtxt"), file("d.pdf"), QUrl::fromLocalFile(m_dir + "/e.kestrixext")});
    EXPECT_EQ(m_installer->calls,
              (QStringList{"text:" + m_dir + "/c.kestrixtxt", "folder:" + m_dir + "/e.kestrixext"}));
}

TEST_F(KesAppDelegateTest, DispatchesKestrixURLsByHost)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();

    const QUrl callback("kestrix://callback?code=1&state=2");
    delegate.handleURL(callback);
    delegate.handleURL(QUrl("https://callback/x"));
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.handleURL(QUrl("kestrix://elsewhere?data=AAAA"));
    EXPECT_EQ(m_auth->callbacks, QList<QUrl>{callback});
    EXPECT_TRUE(m_installer->calls.isEmpty());
    EXPECT_TRUE(m_alerts->asked.isEmpty());
}

TEST_F(KesAppDelegateTest, InstallsZipDataFromAURLOnlyWhenTheUserAgrees)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();
    const QByteArray zip("PK\x03\x04 not really a zip but bytes", 32);
    QUrl url("kestrix://install-zip");
    url.setQuery("data=" + QUrl::toPercentEncoding(QString::fromLatin1(zip.toBase64())));

    m_alerts->answer = false;
    delegate.handleURL(url);
    EXPECT_EQ(m_alerts->asked.size(), 1);
    EXPECT_TRUE(m_installer->calls.isEmpty());

    m_alerts->answer = true;
    delegate.handleURL(url);
    EXPECT_EQ(m_installer->lastZipData, zip);

    // No data, broken data and too much data never reach the question.
    m_installer->calls.clear();
    m_alerts->asked.clear();
    delegate.handleURL(QUrl("kestrix://install-zip"));
    delegate.handleURL(QUrl("kestrix://install-zip?data=%25%25%25"));
    QUrl huge("kestrix://install-zip");
    huge.setQuery("data=" + QString(KesAppDelegate::MaxInstallZipBytes / 3 * 4 + 8, QLatin1Char('A')));
    delegate.handleURL(huge);
    EXPECT_TRUE(m_alerts->asked.isEmpty());
    EXPECT_TRUE(m_installer->calls.isEmpty());
}

TEST_F(KesAppDelegateTest, DeletesAZippedExtensionOnlyWhenItInstalled)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();
    const QUrl kept = file("kept.kestrixextz");
    m_installer->succeeds = false;
    delegate.openURLs({kept});
    EXPECT_TRUE(QFileInfo::exists(kept.toLocalFile()));

    const QUrl installed = file("installed.kestrixextz");
    m_installer->succeeds = true;
    delegate.openURLs({installed});
    EXPECT_FALSE(QFileInfo::exists(installed.toLocalFile()));
    EXPECT_EQ(m_installer->calls.size(), 2);
}

TEST_F(KesAppDelegateTest, RefusesAConfigurationFileThatIsNoPropertyList)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();
    const QUrl config = file("broken.kestrixconfig", "not a plist");
    delegate.openURLs({config});
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0].first, "Configuration Not Updated");
    EXPECT_TRUE(m_alerts->shown[0].second.startsWith(
        "Kestrix did not update its configuration from the file '" + config.toLocalFile() + "'. "))
        << m_alerts->shown[0].second.toStdString();
    EXPECT_GT(m_alerts->shown[0].second.size(),
              QString("Kestrix did not update its configuration from the file ''. ").size() +
                  config.toLocalFile().size());
}

TEST_F(KesAppDelegateTest, OpensTheSettingsWindow)
{
    KesAppDelegate delegate(services());

    // An unknown pane shows nothing; the controller is made once.
    EXPECT_FALSE(delegate.showPrefsWithPane("Nope"));
    EXPECT_EQ(m_prefs->calls, QStringList{"pane:Nope"});
    m_prefs->calls.clear();

    EXPECT_TRUE(delegate.showPrefsWithPane("Actions"));
    EXPECT_EQ(m_prefs->calls, (QStringList{"pane:Actions", "center", "show"}));
    m_prefs->calls.clear();

    // Visible already: no centring again.
    delegate.showPrefs();
    EXPECT_FALSE(m_prefs->calls.contains("center"));
    EXPECT_FALSE(m_prefs->calls.contains("pane:General"));
    m_prefs->calls.clear();

    m_axEnabled = false;
    delegate.showPrefs();
    EXPECT_EQ(m_prefs->calls.value(0), "pane:General");
    m_prefs->calls.clear();

    delegate.showSoftwareUpdate();
    EXPECT_EQ(m_prefs->calls.first(), "pane:App");
    EXPECT_EQ(m_prefs->calls.last(), "releaseNotes");
    EXPECT_EQ(m_prefsMade, 1);
}

TEST_F(KesAppDelegateTest, QuitStopsTheServerAndEndsTheProgram)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.httpServer(), nullptr);
    delegate.quit();
    EXPECT_FALSE(delegate.httpServer()->isListening());
    EXPECT_EQ(m_terminations, QList<int>{0});
}

} // namespace
