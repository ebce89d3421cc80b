/*
 * Drives the application delegate through launch, settings, opened files and links, housekeeping
 * and quit against scripted platform services, and reads the results from the fakes and from the
 * trace of start-up steps. The fixture shares its fakes process-wide before a test body runs and
 * withdraws them afterwards. A test that needs a delegate takes a Services value from services(),
 * replaces the entries it is about and moves it into the delegate. Launch has two calls,
 * applicationWillFinishLaunching and then applicationDidFinishLaunching, and some work follows on
 * later turns of the event loop, so the tests wait for that with pumpUntil.
 */
#include "Kes/shell/KesAppDelegate.h"
#include "Kes/extensions/KesAuthCoordinator.h"
#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesEventProcessing.h"

#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesBuiltinsRegistry.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageInstallContext.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/layout/KesLayoutProviderList.h"
#include "Kes/popup/KesShadedImageView.h"
#include "Kes/shell/KesProgramSpinnerWindow.h"
#include "Kes/shell/core/KesErrors.h"
#include "KesShellFakes.h"
#include "../layout/KesFakeProviders.h"
#include "Kes/actions/KesMenuDump.h"
#include "Kes/capture/KesEvent.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"

#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/capture/KesRulesController.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVKeyConverter.h"

#include "Platform/a11ystatus/fake/FakeAccessibilityStatus.h"
#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "Platform/cursor/fake/FakeCursorSource.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/hotkey/fake/FakeGlobalHotKey.h"
#include "Platform/inputmonitor/fake/FakeInputMonitor.h"
#include "Platform/keyboard/fake/FakeKeyboard.h"
#include "Platform/keyboard/fake/FakeKeyboardLayout.h"
#include "Platform/loginitem/fake/FakeLoginItemService.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "Platform/power/fake/FakeWakeNotifier.h"
#include "Platform/scripting/fake/FakeScriptingEndpoint.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include "support/TestSupport.h"
#include "../popup/KesDisplayFixture.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kestest::FakeAlerts;
using kestest::FakeAuth;
using kestest::FakeInstaller;
using kestest::FakePrefs;

// Counts the changes an observable announces.
// Stands in for the event pipeline: records what the delegate hands it.
class RecordingPipeline : public KesEventProcessing {
public:
    // Holds the pointers themselves, so comparing this list with an expected one checks that the
    // very same event object arrived and not merely an equal one.
    QList<KesEventPtr> events;
    int abandoned = 0;
    void processEvent(const KesEventPtr &event) override { events.append(event); }
    void abandonCurrentEvent() override { ++abandoned; }
};

// It ignores the key path and the values, so the count means something only when the observer is
// registered for a single key. Whoever registers it must also remove it while it is still alive if
// the observed object lives longer.
class ChangeCounter : public XVKeyValueObserver {
public:
    void observeValueForKeyPath(const QString &, const void *, const QVariantMap &, void *) override
    {
        ++changes;
    }
    int changes = 0;
};

// GoogleTest makes a new fixture for each test, so the members start fresh every time, while the
// shared platform objects belong to the process and have to be set and cleared by hand. Members
// are initialised in the order they are declared and before SetUp runs, and some of them depend on
// that.
class KesAppDelegateTest : public ::testing::Test {
protected:
    // Settings live in memory only, so no test reads or changes the real user's settings, and
    // nothing set by one test is seen by the next.
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    std::shared_ptr<FakeAlerts> m_alerts = std::make_shared<FakeAlerts>();
    std::shared_ptr<FakeInstaller> m_installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<FakeAuth> m_auth = std::make_shared<FakeAuth>();
    std::shared_ptr<FakePrefs> m_prefs = std::make_shared<FakePrefs>();
    // Counts runs of the makePrefs factory, which tells "never asked for" (0) from "made once and
    // used again" (1).
    int m_prefsMade = 0;
    // One exit status for each request to terminate. The process itself goes on, so a test can
    // still examine the delegate after it asked to end, and a second request would show as a
    // second entry.
    QList<int> m_terminations;
    QString m_dir = kestest::makeTempDir();
    QString m_dataHome = kestest::makeTempDir();
    // Read while the members are initialised, which is before SetUp overwrites the variable;
    // TearDown puts this value back.
    QByteArray m_savedDataHome = qgetenv("XDG_DATA_HOME");

    // The desktop the program meets, all scripted.
    std::shared_ptr<platform::FakeAccessibilityStatus> m_axStatus =
        std::make_shared<platform::FakeAccessibilityStatus>();
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    // Must stay below m_pasteboard, which it is built from. Both this helper and the shared
    // platform pasteboard then look at the same fake, so a copy written to the fake is visible to
    // either.
    std::shared_ptr<KesPasteboardHelper> m_pasteboardHelper = KesPasteboardHelper::create(m_pasteboard);
    std::shared_ptr<platform::FakeKeyboard> m_keyboard = std::make_shared<platform::FakeKeyboard>();
    std::shared_ptr<platform::FakeInputMonitor> m_input = std::make_shared<platform::FakeInputMonitor>();
    std::shared_ptr<platform::FakeLoginItemService> m_loginItem =
        std::make_shared<platform::FakeLoginItemService>();
    // Left empty here and filled at the end of SetUp, once the fake accessibility status is the
    // shared one. The delegate gets only a raw pointer, so the fixture stays the owner and has to
    // outlive every delegate.
    std::unique_ptr<XVUniversalAccessHelper> m_accessHelper;
    std::unique_ptr<XVStartAtLogin> m_startAtLogin;
    platform::ScopedRecordingSystemLog m_log;

    // Everything process-wide is replaced before a test can make a delegate. The order matters:
    // the data directory and the settings come first, then the platform fakes, and last the two
    // helper objects that work on top of them.
    void SetUp() override
    {
        // Points the data directory at a temporary one, so the store that launch opens is a new
        // file for each test and lies where storePath() looks for it.
        qputenv("XDG_DATA_HOME", m_dataHome.toLocal8Bit());
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(m_defaults);
        // Registered defaults answer only where no value was set, so a test can still override any
        // of them with setObject.
        m_defaults->registerDefaults(KesAppDelegate::appInitialDefaults());
        // Access is granted unless a test says otherwise. A test about missing access sets the
        // state to false itself, and calls refreshState as well when the already built helper has
        // to know before launch.
        m_axStatus->setState(true);
        platform::AccessibilityStatus::setShared(m_axStatus);
        platform::Accessibility::setShared(std::make_shared<platform::FakeAccessibility>());
        platform::Workspace::setShared(m_workspace);
        platform::Pasteboard::setShared(m_pasteboard);
        m_keyboard->setCurrentLayout(platform::FakeKeyboardLayout::qwerty());
        m_keyboard->setQwertyLayout(platform::FakeKeyboardLayout::qwerty());
        platform::Keyboard::setShared(m_keyboard);
        // Drops a converter kept from an earlier test, so that the layout has to be read again
        // from the keyboard fake installed just above.
        XVKeyConverter::resetForTesting();
        platform::CursorSource::setShared(std::make_shared<platform::FakeCursorSource>());
        platform::InputMonitor::setShared(m_input);
        m_accessHelper = std::make_unique<XVUniversalAccessHelper>();
        m_startAtLogin = std::make_unique<XVStartAtLogin>(m_loginItem);
    }
    // Undoes SetUp roughly backwards: the objects that use the platform services go first, and the
    // services are withdrawn after them. The delegates are locals of the test bodies, so they are
    // already destroyed when this runs.
    void TearDown() override
    {
        KesAuthCoordinator::resetSharedInstanceForTesting();
        m_startAtLogin.reset();
        m_accessHelper.reset();
        platform::InputMonitor::setShared(nullptr);
        platform::CursorSource::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        platform::Keyboard::setShared(nullptr);
        platform::Pasteboard::setShared(nullptr);
        platform::Workspace::setShared(nullptr);
        platform::Accessibility::setShared(nullptr);
        platform::AccessibilityStatus::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
        HVAppInfo::resetForTesting();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // The place where launch creates the store under the temporary data directory. Tests use it to
    // see that the file was made, or to put a file there before launch.
    QString storePath() const { return m_dataHome + "/Kestrix/Data/Kestrix.sqlite"; }

    // Builds the usual set of fakes as a value, so a test can change its own set freely before
    // moving it into a delegate. The closures capture the fixture and two members are raw pointers
    // into it, so a delegate must not outlive the test. No display, click detector, spinner window
    // or pipeline is given here; tests that need one add it.
    KesAppDelegate::Services services()
    {
        KesAppDelegate::Services s;
        s.alerts = m_alerts;
        s.installer = m_installer;
        s.authCoordinator = m_auth;
        // Hands out the same fake on every call and counts the calls, so a delegate that made its
        // controller twice would be caught by m_prefsMade rather than by a different object.
        s.makePrefs = [this] {
            ++m_prefsMade;
            return m_prefs;
        };
        s.accessHelper = m_accessHelper.get();
        s.startAtLogin = m_startAtLogin.get();
        s.pasteboardHelper = m_pasteboardHelper;
        // Replaces ending the process: the status is noted and control returns to the delegate, so
        // whatever it does after asking to terminate is also exercised.
        s.terminate = [this](int status) {
            m_terminations.append(status);
        };
        s.wakeNotifier = std::make_shared<platform::FakeWakeNotifier>();
        s.hotKey = std::make_shared<platform::FakeGlobalHotKey>();
        s.scriptingEndpoint = std::make_shared<platform::FakeScriptingEndpoint>();
        s.makeStatusItem = false;
        s.firstPort = 0; // any free port
        s.portCount = 1;
        return s;
    }

    // Writes a file into the test's temporary directory and returns its local URL. The QFile is
    // closed when the function returns, so the contents are on disk before the caller passes the
    // URL on. Using a name twice overwrites the earlier file.
    QUrl file(const QString &name, const QByteArray &contents = "x")
    {
        QFile f(m_dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        return QUrl::fromLocalFile(f.fileName());
    }
};

TEST_F(KesAppDelegateTest, LaunchInstallsTheConfigurationLoaderAndTheKeychainAlerts)
{
    // The loader is process-wide. Clearing it first makes sure that the snippet below loads
    // because of this launch and not because an earlier test left a loader behind.
    KesExtensionStaticConfigLoader::setShared(nullptr);
    KesAppDelegate delegate(services());
    delegate.applicationWillFinishLaunching();
    // Snippet text loads in the running program only with the real loader installed.
    KesErrorPtr error;
    EXPECT_TRUE(
        KesPackage::loadFromText(QStringLiteral("#!/bin/sh\n# #kestrix.name: Upper\ntr a-z A-Z\n"), &error))
        << KesErrorChainDescription(error).toStdString();
    KesKeychainHelper::handleKeychainErrorInfo(QStringLiteral("SecItemAdd"), -25308, true, true,
                                               QStringLiteral("com.harrowind.kestrix"),
                                               QStringLiteral("item#L1#k"), nullptr);
    // The alert is not expected to be there when the call returns; it may be presented on a later
    // turn of the event loop, so the test waits for it. The ASSERT also protects the first() that
    // follows.
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_alerts->shown.isEmpty(); }));
    EXPECT_EQ(m_alerts->shown.first().first, QStringLiteral("Keychain Error"));
    // The presenter and the loader would otherwise stay installed for later tests, after this
    // delegate and its alerts are gone.
    KesKeychainHelper::setAlertPresenter(nullptr);
    KesExtensionStaticConfigLoader::setShared(nullptr);
}

// The whole order of start-up. A step whose object is not built yet is there as "<name> (hook)"; the
// issue that builds the object turns the hook into its step.
TEST_F(KesAppDelegateTest, LaunchesInOrderAndRecordsTheSteps)
{
    KesAppDelegate::Services s = services();
    s.makeStatusItem = true;
    s.makeEventPipeline = [](const std::shared_ptr<KesMenuBuilder> &, const QList<KesMenuTransformerPtr> &) {
        return std::make_shared<RecordingPipeline>();
    };
    KesAppDelegate delegate(std::move(s));
    delegate.handleURL(QUrl("kestrix://launch")); // keeps the first-run settings window out of the way

    // The steps expected from applicationWillFinishLaunching alone. The list is compared as a
    // whole, so a missing, added, repeated or moved step fails the test, and anyone who changes
    // the start-up order has to change it here too.
    const QStringList willFinish{
        "migratePrefs",
        "installExtensionConfigLoader",
        "installScriptObjects",
        "coreDataManager",
        "syncLog",
        "createStatusItem",
        "appStartTime",
        "startHttpServer",
        "registerHealthRoute",
        "registerIconRoute",
        "authCoordinator",
        "layoutStore",
        "builtinsRegistry",
        "extensionsRegistry",
        "extensionsInstaller (hook)",
        "extensionUpdater (hook)",
        "actionsCoordinator",
        "layoutMigrator",
        "loadInstalledExtensions",
        "scheduleGarbageCollection",
        "enableICloudSyncByDefaultForNewUser",
        "syncUpdateCoordinator",
        "registerForCloudKitNotifications",
        "scheduleExtensionUpdateChecks",
        "updatesController (hook)",
        "installURLEventHandler",
    };
    // A step reads "(hook)" when the services supply nothing for it. Here no spinner window,
    // display or own installer is in play, hence "spinnerWindow (hook)", "display (hook)" and
    // "menuTransformers (hook)"; other tests supply them and find the plain names. The pipeline
    // factory is given above, so "eventPipeline" is plain already.
    const QStringList didFinish{
        "openURLHandler",
        "initBrowserHelper (hook)",
        "initPasteboardHelper",
        "warmUpSpellChecker",
        "refreshKeyConverter",
        "currentCursorInfo",
        "sharedMacros",
        "sharedPolicy",
        "sharedAppObserver",
        "spinnerWindow (hook)",
        "appearancePreview (hook)",
        "windowReady",
        "runDelayBlock",
        "doFastHousekeeping",
        "activityMonitor",
        "clickDetector",
        "display (hook)",
        "menuTransformers (hook)",
        "menuBuilder",
        "eventPipeline",
        "summonShortcut",
        "scriptingCommands",
        "observeKesEnabled",
    };

    // The tray icon and the server with its routes come first, before the actions load.
    delegate.applicationWillFinishLaunching();
    EXPECT_EQ(delegate.startupTrace(), willFinish);
    ASSERT_NE(delegate.statusItem(), nullptr);
    ASSERT_NE(delegate.httpServer(), nullptr);
    EXPECT_TRUE(delegate.httpServer()->handlers().contains("health"));
    EXPECT_TRUE(delegate.httpServer()->handlers().contains("callback"));
    // The authorisation code reaches the server through a static accessor, so it has to be this
    // delegate's server and not one left from an earlier launch.
    EXPECT_EQ(KesAuthCoordinator::httpServer(), delegate.httpServer());
    EXPECT_FALSE(delegate.openRequests().isWindowReady());

    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.openRequests().isWindowReady());
    EXPECT_FALSE(delegate.isKesEnabled()); // set by the observation that starts a moment later
    // The last step runs after applicationDidFinishLaunching has returned. Comparing the full
    // trace before it has been recorded would fail by one entry.
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
    EXPECT_EQ(delegate.startupTrace(), willFinish + didFinish);
    EXPECT_TRUE(delegate.isKesEnabled());
    EXPECT_EQ(m_prefsMade, 0) << "a request before launch ended suppresses the first-run settings window";

    // The enabled state follows the setting from now on.
    m_defaults->setObject(false, "KesEnabled");
    // Nothing is pumped between the change and this check: the setting has to reach the delegate
    // inside setObject, before that call returns.
    EXPECT_FALSE(delegate.isKesEnabled());
    EXPECT_FALSE(delegate.kesIsGo());

    delegate.applicationWillTerminate();
    EXPECT_TRUE(m_alerts->shown.isEmpty());
}

// With the program's own installer, the snippet offer is the one transformer the pipeline gets.
TEST_F(KesAppDelegateTest, TheSnippetOfferIsThePipelinesTransformer)
{
    KesAppDelegate::Services s = services();
    // Without an installer in the services the delegate uses the program's own one, and only then
    // does the transformer step have something to hand over.
    s.installer = nullptr;
    // The factory writes here by reference during launch, so the list is declared ahead of the
    // delegate that holds the factory.
    QList<KesMenuTransformerPtr> handed;
    s.makeEventPipeline = [&handed](const std::shared_ptr<KesMenuBuilder> &,
                                    const QList<KesMenuTransformerPtr> &transformers) {
        handed = transformers;
        return std::make_shared<RecordingPipeline>();
    };
    KesAppDelegate delegate(std::move(s));
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first()->identifier(), "app.kestrix.transformer.inception");
    EXPECT_TRUE(delegate.startupTrace().contains("menuTransformers"));
    delegate.applicationWillTerminate();
}

// With EnableTestServer the route "parse_config" is served, its token written beside the instance lock.
TEST_F(KesAppDelegateTest, ServesTheConfigurationRouteOnlyWithTheTestServerSetting)
{
    // The disabled pass goes first on purpose. Both passes use the same runtime directory, and a
    // token file from an enabled pass could otherwise still be there when the disabled pass checks
    // that none exists. Each pass ends its delegate with the loop body, so the next one starts
    // from a clean launch.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        // Has to be set before launch, since the route is registered, and noted in the trace, as
        // one of the start-up steps.
        m_defaults->setBool(enabled, "EnableTestServer");
        KesAppDelegate::Services s = services();
        s.runtimeDirectory = m_dir;
        KesAppDelegate delegate(std::move(s));
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(delegate.httpServer(), nullptr);
        EXPECT_EQ(delegate.httpServer()->handlers().contains("parse_config"), enabled);
        EXPECT_EQ(delegate.startupTrace().contains("registerConfigRoute"), enabled);
        EXPECT_EQ(QFileInfo::exists(m_dir + "/com.harrowind.kestrix.parse_config.token"), enabled);
        delegate.applicationWillTerminate();
    }
}

// The running program builds each event's menu from the layout through the coordinator made at launch.
TEST_F(KesAppDelegateTest, BuildsMenusFromTheLayoutWithTheRegistriesItWasGiven)
{
    // Kept by the test as well as by the registry, so that its count of questions can be read
    // while the delegate uses it.
    const auto copy =
        std::make_shared<FakeProvider>("app.kestrix.builtin.copy", "Copy", symbolIcon("doc.on.doc"));
    KesAppDelegate::Services s = services();
    s.providerRegistries = {std::make_shared<FakeRegistry>(QList<KesActionProviderPtr>{copy})};
    s.makeEventPipeline = [](const std::shared_ptr<KesMenuBuilder> &, const QList<KesMenuTransformerPtr> &) {
        return std::make_shared<RecordingPipeline>();
    };
    KesAppDelegate delegate(std::move(s));
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.applicationWillFinishLaunching();
    ASSERT_TRUE(delegate.actionsCoordinator());
    EXPECT_EQ(delegate.actionsCoordinator()->layoutStore(), delegate.layoutStore());
    // Compares pointers: the coordinator has to find the provider object it was given, not make
    // another one with the same identifier.
    EXPECT_EQ(delegate.actionsCoordinator()->providerWithIdentifier("app.kestrix.builtin.copy"), copy);

    // The first layout was made from the registries given.
    const auto rows = delegate.layoutStore()->rootLayoutItems();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->providerIdentifier(), "app.kestrix.builtin.copy");

    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.menuBuilder());
    // The builder has to share the launch's coordinator, because that one knows both the layout
    // and the registries; a second coordinator could build menus from other providers.
    EXPECT_EQ(delegate.menuBuilder()->actionsCoordinator(), delegate.actionsCoordinator());
    // A moment after start-up the providers answer once for a stand-in selection, so that their first
    // answers are not paid by the first real one.
    EXPECT_EQ(copy->asked, 0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return copy->asked == 1; }, 5000));
    // Stays without a value until the callback runs, which keeps "no answer yet" apart from an
    // answer with an empty menu.
    std::optional<KesResolvedMenuNodeList> nodes;
    delegate.menuBuilder()->buildMenuForEvent(KesEvent::mockEvent(),
                                              [&](const KesResolvedMenuNodeList &built) { nodes = built; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }));
    // The source in the dump is the identifier of the layout row, not of the provider, so it is
    // taken from the row itself; this shows that the menu entry came from the layout.
    EXPECT_EQ(KesMenuDump::textForResolvedMenuNodes(*nodes),
              "action \"Copy\" icon=symbol:doc.on.doc mode=1 source=" + rows[0]->identifier() +
                  " performable\n");
    delegate.applicationWillTerminate();
}

TEST_F(KesAppDelegateTest, TheClassInitialiserRunsOnceInOrderAndMergesTheDefaults)
{
    // May be the first call in the process or a repeated one, depending on which tests ran before.
    // The trace is kept for the whole process and reads the same in both cases, so the check does
    // not depend on the order of tests.
    KesAppDelegate::initialize();
    const QStringList steps{"appIsBeta", "KesConfig",       "KesActivity",
                            "keyCombos", "initialDefaults", "migrateLegacyKeys"};
    EXPECT_EQ(KesAppDelegate::initializeTrace(), steps);
    KesAppDelegate::initialize();
    EXPECT_EQ(KesAppDelegate::initializeTrace(), steps) << "a second call does nothing";

    // The class initialiser runs once per process, possibly into an earlier test's defaults: the merge is
    // read from what the classes contribute.
    QStringList contributors;
    QVariantMap merged;
    for (const auto &[name, dictionary] : KesAppDelegate::contributedInitialDefaults()) {
        contributors.append(name);
        // Inserting one map into another replaces the values of keys that are already there, so a
        // later contributor wins, the same rule that LaterInitialDefaultsWin checks on
        // mergedInitialDefaults.
        merged.insert(dictionary);
    }
    EXPECT_EQ(contributors,
              (QStringList{"KesAppDelegate", "KesPopupConfig", "KesPolicy", "KesMigrationSupport",
                           "KesPrefsWindowController (hook)", "KesPrefsExtensionsSheetViewController (hook)",
                           "KesDeveloperSettings"}));

    // The migration's first action order names the built-ins, in their default order.
    EXPECT_EQ(
        merged.value("CombinedItemOrder").toStringList(),
        (QStringList{"spelling", "search", "openlink", "cut", "copy", "paste", "revealfile", "lookup"}));
    EXPECT_EQ(merged.value("KesEnabled"), true);
    // The popup's size, colour mode and side.
    EXPECT_DOUBLE_EQ(merged.value("PopupSize").toDouble(), 1.0 / 3.0);
    EXPECT_EQ(merged.value("PopupColor"), "auto");
    EXPECT_EQ(merged.value("PopupUnder"), false);
    EXPECT_EQ(merged.value("ShowInMenuBar"), true);
}

TEST_F(KesAppDelegateTest, OpensTheStoreAtLaunchWithTheSyncSetting)
{
    // Set before the delegate launches, because the store is opened during launch with the value
    // found then.
    m_defaults->setObject(true, "EnableICloudSync");
    KesAppDelegate delegate(services());
    delegate.applicationWillFinishLaunching();
    ASSERT_TRUE(delegate.coreDataManager());
    EXPECT_EQ(delegate.coreDataManager()->modelName(), "Kestrix");
    EXPECT_EQ(delegate.coreDataManager()->cloudKitContainerIdentifier(), "iCloud.com.harrowind.kestrix");
    EXPECT_TRUE(delegate.coreDataManager()->iCloudSyncEnabled());
    EXPECT_TRUE(delegate.coreDataManager()->loadedContainer()) << "opened at launch, not at first use";
    ASSERT_TRUE(delegate.layoutStore());
    // The layout store has to work on the store opened at launch; with a manager of its own it
    // would open the same file a second time.
    EXPECT_EQ(delegate.layoutStore()->coreDataManager(), delegate.coreDataManager());
    EXPECT_TRUE(delegate.layoutStore()->hasPersistedLayoutItems()) << "the first layout, from the built-ins";
    EXPECT_TRUE(QFileInfo(storePath()).isFile());
    EXPECT_TRUE(m_alerts->shown.isEmpty());
}

// A built-in action as the first layout sees it.
class BuiltinProvider : public KesActionProvider {
public:
    // One short name yields both identifiers: "copy" becomes "app.kestrix.builtin.copy" for the
    // layout and "com.harrowind.kestrix.builtin-copy" for the migration. The default order lists
    // the same short names.
    explicit BuiltinProvider(QString name) : m_name(std::move(name)) {}
    QString identifier() const override { return QStringLiteral("app.kestrix.builtin.") + m_name; }
    QString localizedName() const override { return m_name; }
    // A null icon is enough here, as these tests look only at identifiers and order.
    std::shared_ptr<const KesIcon> icon() const override { return nullptr; }
    QString identifierForMigration() const override
    {
        return QStringLiteral("com.harrowind.kestrix.builtin-") + m_name;
    }

private:
    QString m_name;
};

TEST_F(KesAppDelegateTest, AFreshStoreGetsItsFirstLayoutAtLaunchInTheDefaultOrder)
{
    QVariantList order; // registered as the class initialiser registers it
    for (const QString &name : KesBuiltinsRegistry::defaultProviderOrder())
        order.append(name);
    m_defaults->registerDefaults({{"CombinedItemOrder", order}});
    // The providers are listed as copy, then search, the reverse of the default order, in which
    // search stands before copy. The expected rows are search, then copy, so the test fails if the
    // layout simply follows the order of this list. Names in the default order that have no
    // provider here, such as cut, get no row.
    const auto providers = std::make_shared<const KesLayoutProviderList>(QList<KesLayoutProviderList::Entry>{
        {std::make_shared<BuiltinProvider>("copy")}, {std::make_shared<BuiltinProvider>("search")}});
    // Reduces the top-level rows to their provider identifiers, in layout order, so that both the
    // number and the order of rows are compared at once.
    const auto rootProviders = [](const KesAppDelegate &delegate) {
        QStringList identifiers;
        for (const auto &row : delegate.layoutStore()->rootLayoutItems())
            identifiers.append(row->providerIdentifier());
        return identifiers;
    };
    const QStringList expected{"app.kestrix.builtin.search", "app.kestrix.builtin.copy"};
    // Both passes use the same data directory. The first finds no store and makes the layout; its
    // delegate is destroyed at the end of the loop body, and the second opens the store left on
    // disk. If the first layout were made again at each start, the second pass would find four
    // rows instead of two.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        KesAppDelegate::Services s = services();
        s.layoutProviders = providers;
        KesAppDelegate delegate(std::move(s));
        delegate.applicationWillFinishLaunching();
        ASSERT_TRUE(delegate.layoutMigrator());
        EXPECT_EQ(delegate.layoutMigrator()->layoutStore(), delegate.layoutStore());
        EXPECT_EQ(rootProviders(delegate), expected) << "made once, kept at the next start";
        EXPECT_TRUE(delegate.coreDataManager()->hasRecordedLegacyMigration())
            << "recorded once the older extensions and the first layout were converted";
    }
}

TEST_F(KesAppDelegateTest, ADamagedStoreStopsTheStartWithTheFatalErrorAlert)
{
    // Opening a file for writing does not create its folders, so the path that launch would make
    // has to be made here.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath()).path()));
    QFile damaged(storePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The bytes do not begin with the header of an SQLite database, so the store cannot be loaded.
    // The size of 4096 is checked again at the end to show that the file was not replaced.
    damaged.write(QByteArray(4096, '\x5a'));
    // Closing writes out what is still buffered, so that launch meets the whole file.
    damaged.close();

    KesAppDelegate::Services s = services();
    // Asked for so that its absence below means something: launch has to stop before the step that
    // makes the tray icon.
    s.makeStatusItem = true;
    KesAppDelegate delegate(std::move(s));
    delegate.applicationWillFinishLaunching();
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0].first, "Fatal Error");
    EXPECT_TRUE(
        m_alerts->shown[0].second.startsWith("Unable to start Kestrix. (Unable to load persistent store at "))
        << m_alerts->shown[0].second.toStdString();
    // One request with status 1. The steps after the failure are not run, which the short trace
    // below confirms from the other side.
    EXPECT_EQ(m_terminations, QList<int>{1});
    EXPECT_TRUE(delegate.hasTerminated());
    // The store opens once the sync log listens, so that it hears the mirror's set-up.
    EXPECT_EQ(delegate.startupTrace(), (QStringList{"migratePrefs", "installExtensionConfigLoader",
                                                    "installScriptObjects", "coreDataManager", "syncLog"}));
    EXPECT_EQ(delegate.statusItem(), nullptr);
    // The user's file is left for them to recover.
    EXPECT_EQ(QFileInfo(storePath()).size(), 4096);
}

TEST_F(KesAppDelegateTest, TrustReachesTheStatusMenuAndHousekeepingRestoresIt)
{
    m_axStatus->setState(false);
    // The helper was made in SetUp while access was granted. Refreshing it here lets it see the
    // change before the delegate asks.
    m_accessHelper->refreshState();
    KesAppDelegate::Services s = services();
    s.makeStatusItem = true;
    KesAppDelegate delegate(std::move(s));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
    EXPECT_TRUE(delegate.startupTrace().contains("showPrefs:General"));
    EXPECT_FALSE(delegate.kesIsGo());

    KesStatusItem *item = delegate.statusItem();
    ASSERT_NE(item, nullptr);
    // Opening the menu brings its entries up to date, so it has to come before the entries are
    // read.
    item->menuWillOpen(Qt::NoModifier);
    EXPECT_FALSE(item->appearAction()->isVisible());
    EXPECT_TRUE(item->infoAction()->isVisible());
    EXPECT_EQ(item->infoAction()->text(), "Accessibility access is required");

    // The user switches accessibility on; the next click anywhere runs housekeeping, which notices.
    m_axStatus->setState(true);
    ASSERT_TRUE(delegate.activityMonitor());
    // The click stands for any user activity. The activity monitor listens to this fake, and
    // housekeeping, which the click sets going, reads the accessibility state again; changing the
    // fake state alone is not what the test relies on.
    m_input->post(platform::InputEventType::LeftMouseDown, 0);
    // menuWillOpen is not called again, so the entries have to change by themselves when the new
    // state arrives, as they would in a menu that is already open.
    EXPECT_TRUE(kestest::pumpUntil([&] { return item->appearAction()->isVisible(); }, 2000));
    EXPECT_FALSE(item->infoAction()->isVisible());
    EXPECT_TRUE(delegate.kesIsGo());
}

TEST_F(KesAppDelegateTest, HousekeepingRefreshesTheLoginItemAndPollsTheClipboard)
{
    ChangeCounter loginChanges;
    m_startAtLogin->addObserver(&loginChanges, XVStartAtLogin::StartAtLoginKey);
    KesAppDelegate delegate(services());
    // The observer was added before this launch, so the housekeeping that runs during launch is
    // counted too.
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The number at launch is taken as a starting point instead of being fixed, because only the
    // growth after the click matters.
    const int atLaunch = loginChanges.changes;
    EXPECT_GE(atLaunch, 1) << "housekeeping runs once at launch";

    // The user copies in another application (once the poll at launch is done): the next housekeeping
    // archives it.
    const qint64 before = m_pasteboardHelper->lastSeenChangeCountForTesting();
    platform::PasteboardItem item;
    item.setString("public.utf8-plain-text", "copied by the user");
    m_pasteboard->writeFromOtherApp({item});
    // Nothing polls the clipboard merely because it changed; activity by the user is needed to
    // bring the next housekeeping round.
    m_input->post(platform::InputEventType::LeftMouseDown, 0);
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return m_pasteboardHelper->lastSeenChangeCountForTesting() != before; }, 2000));
    EXPECT_GT(loginChanges.changes, atLaunch);
    // The counter is a local and the observed object belongs to the fixture and lives on, so the
    // registration has to end before the counter does.
    m_startAtLogin->removeObserver(&loginChanges, XVStartAtLogin::StartAtLoginKey);
}

TEST_F(KesAppDelegateTest, TheKeyLayoutIsReadAtLaunch)
{
    KesAppDelegate delegate(services());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_GE(m_keyboard->layoutQueries(), 1);
    ASSERT_TRUE(XVKeyConverter::currentKeyConverter());
    // The fixture's log has been recording since before launch, so a converter used too early in
    // any step would have left its line here.
    for (const QString &line : m_log.lines())
        EXPECT_FALSE(line.contains("used before any refresh")) << line.toStdString();
}

// The display is made at its step; the services the delegate offers scripts and the summon command reach it.
TEST_F(KesAppDelegateTest, TheDisplayIsMadeAtItsStepAndAnswersTheDisplayServices)
{
    KesAppDelegate::Services s = services();
    // The test keeps its own hold on the controller that the display is built on, so it can read
    // the recorded calls and press buttons after the display was made inside the delegate.
    auto controller = std::make_shared<displaytest::RecordingPopupController>();
    s.makeDisplay = [controller] {
        return std::make_shared<KesDisplay>(controller);
    };
    s.makeEventPipeline = [](const std::shared_ptr<KesMenuBuilder> &, const QList<KesMenuTransformerPtr> &) {
        return std::make_shared<RecordingPipeline>();
    };
    KesAppDelegate delegate(std::move(s));
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.applicationWillFinishLaunching();
    // Called between the two launch calls, when no display exists. The request has to be dropped
    // quietly: nothing reaches the controller, and nothing is shown later on its account either,
    // as the titles further down contain only "Result".
    delegate.methodsPresentTransientAction("Too early", [] {});
    EXPECT_TRUE(controller->calls.isEmpty()) << "no display before its step";
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.display());
    const QStringList trace = delegate.startupTrace();
    EXPECT_LT(trace.indexOf("clickDetector"), trace.indexOf("display"));
    EXPECT_LT(trace.indexOf("display"), trace.indexOf("eventPipeline"));
    // The first bar's one-time work is done ahead, once start-up ended, on a turn of its own.
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("warmUpFirstPopup"); }));
    EXPECT_EQ(delegate.startupTrace().count("warmUpFirstPopup"), 1);
    // The two steps that run after start-up are the last two entries, so observeKesEnabled sits at
    // size minus 2, directly before warmUpFirstPopup.
    EXPECT_EQ(delegate.startupTrace().indexOf("observeKesEnabled"), delegate.startupTrace().size() - 2);

    int performed = 0;
    // Gives the fake a place for the last click before the action is presented, in the way a real
    // popup would have one.
    controller->lastClicked = QRectF(10, 10, 40, 28);
    delegate.methodsPresentTransientAction("Result", [&performed] { ++performed; });
    ASSERT_EQ(controller->titles(), QStringList({"Result"}));
    // Presenting the action must not perform it; the counter moves only through this press, and by
    // exactly one.
    controller->press(controller->buttonTitled("Result"));
    EXPECT_EQ(performed, 1);

    delegate.appear();
    EXPECT_TRUE(delegate.display()->keyboardMode()) << "the summon command drives the popup by keys";
}

// A monitor that listens to nothing: the detector is only switched on and off here.
class SilentMonitor : public XVUniversalMonitor {
public:
    SilentMonitor() = default;
};

TEST_F(KesAppDelegateTest, TheClickDetectorIsMadeAtLaunchAndFollowsTheEnabledSetting)
{
    KesAppDelegate::Services s = services();
    // The factory returns this one object, so the test can compare it with the delegate's pipeline
    // and read what was recorded there.
    auto pipeline = std::make_shared<RecordingPipeline>();
    s.makeEventPipeline = [pipeline](const std::shared_ptr<KesMenuBuilder> &,
                                     const QList<KesMenuTransformerPtr> &) {
        return pipeline;
    };
    KesClickDetector::Environment env;
    // The detector asks this factory for its monitors. The event mask and the callback are both
    // ignored, so no event can come from the desktop and the test alone decides what is reported.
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
    EXPECT_TRUE(delegate.startupTrace().contains("clickDetector"));
    // The detector exists after launch but is switched on only by the observation that starts
    // later. Checking it here, before pumping, shows that being made and being started are
    // separate steps.
    EXPECT_FALSE(delegate.clickDetector()->isActive());
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
    EXPECT_TRUE(delegate.clickDetector()->isActive()) << "enabled, with accessibility";
    m_defaults->setObject(false, "KesEnabled");
    EXPECT_FALSE(delegate.clickDetector()->isActive());
    m_defaults->setObject(true, "KesEnabled");
    EXPECT_TRUE(delegate.clickDetector()->isActive());

    // What the detector reports goes to the pipeline made after it.
    EXPECT_EQ(delegate.eventPipeline(), pipeline);
    // The monitor is silent, so the test speaks to the delegate through the same callback object
    // that the detector would use.
    const std::shared_ptr<KesClickDetectorDelegate> callbacks = delegate.clickDetectorDelegate();
    ASSERT_TRUE(callbacks);
    const KesEventPtr event = std::make_shared<KesEvent>();
    callbacks->clickDetectorDidDetectEvent(event);
    callbacks->clickDetectorDidContinueSequence();
    // Exactly one event, the same object, and one abandoned sequence: the first callback leads to
    // processEvent and the second to abandonCurrentEvent.
    EXPECT_EQ(pipeline->events, QList<KesEventPtr>{event});
    EXPECT_EQ(pipeline->abandoned, 1);
    delegate.applicationWillTerminate();
}

// Accessibility switched on while the program runs (the housekeeping refresh notices it) starts the click
// detector without a restart, and switched off stops it again.
TEST_F(KesAppDelegateTest, TheClickDetectorFollowsAccessibilitySwitchedAtRunTime)
{
    m_axStatus->setState(false);
    // Without this the helper would still hold the granted state from SetUp, and the detector
    // might start.
    m_accessHelper->refreshState();
    KesAppDelegate::Services s = services();
    KesClickDetector::Environment env;
    env.makeMonitor = [](quint64, XVUniversalMonitorBlock) {
        return std::make_shared<SilentMonitor>();
    };
    s.makeClickDetector = [env] {
        return std::make_shared<KesClickDetector>(env);
    };
    KesAppDelegate delegate(std::move(s));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.startupTrace().endsWith("observeKesEnabled"); }));
    ASSERT_NE(delegate.clickDetector(), nullptr);
    EXPECT_FALSE(delegate.clickDetector()->isActive()) << "enabled, but without accessibility";

    ASSERT_TRUE(delegate.activityMonitor());
    m_axStatus->setState(true);
    // The change of state is noticed only when housekeeping reads it again, and the click is what
    // sets housekeeping going. The same pair of lines is needed below to switch the detector off.
    m_input->post(platform::InputEventType::LeftMouseDown, 0);
    EXPECT_TRUE(kestest::pumpUntil([&] { return delegate.clickDetector()->isActive(); }, 2000))
        << "accessibility switched on";

    m_axStatus->setState(false);
    m_input->post(platform::InputEventType::LeftMouseDown, 0);
    EXPECT_TRUE(kestest::pumpUntil([&] { return !delegate.clickDetector()->isActive(); }, 2000))
        << "accessibility switched off";
    EXPECT_FALSE(delegate.kesIsGo());
    delegate.applicationWillTerminate();
}

TEST_F(KesAppDelegateTest, MissingAccessibilityOpensTheGeneralPaneAtLaunch)
{
    // The helper is not refreshed here, unlike in the tests that do so before launch: start-up has
    // to find out about the missing access by itself.
    m_axStatus->setState(false);
    KesAppDelegate delegate(services());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.startupTrace().contains("showPrefs:General"));
    // The order matters to the user: the pane is chosen and the window centred before it is shown,
    // so it appears in its final state.
    EXPECT_EQ(m_prefs->calls, (QStringList{"pane:General", "center", "show"}));
}

TEST_F(KesAppDelegateTest, AnExceptionDuringLaunchIsFatal)
{
    KesAppDelegate::Services s = services();
    s.makeStatusItem = true;
    // This hook runs in the last step of applicationWillFinishLaunching, so everything before it
    // has already been done when it throws.
    s.installURLEventHandler = [] {
        throw std::runtime_error("socket in use");
    };
    KesAppDelegate delegate(std::move(s));
    delegate.applicationWillFinishLaunching();

    // A step is recorded before its work is done, so the trace of a failed launch ends with the
    // step that failed.
    EXPECT_EQ(delegate.startupTrace().last(), "installURLEventHandler");
    // The tray icon comes before the actions load, so it is there when the later step fails.
    EXPECT_NE(delegate.statusItem(), nullptr);
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0].first, "Fatal Error");
    // The text of the exception is put in brackets after the fixed sentence, so it should make
    // sense to a user.
    EXPECT_EQ(m_alerts->shown[0].second, "Unable to start Kestrix. (socket in use)");
    EXPECT_EQ(m_terminations, QList<int>{1});
    EXPECT_TRUE(delegate.hasTerminated());
}

TEST_F(KesAppDelegateTest, LaterInitialDefaultsWin)
{
    // B is 1 in the first map and 2 in the second, so it ends as 2. C is 2 in the second and 3 in
    // the third, so it ends as 3. A occurs once and keeps its 1.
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
    // migratePrefs is called directly, without a launch, so that it can be run twice with
    // different old values.
    KesAppDelegate delegate(services());
    m_defaults->setObject(true, "XVStatusItemHideIcon");
    delegate.migratePrefs();
    // The meaning turns round: an icon that was hidden (true) becomes an icon that is not shown
    // (false). The old key is removed, so a later start finds nothing to convert and does not
    // override what the user has chosen since.
    EXPECT_EQ(m_defaults->objectForKey("ShowInMenuBar"), false);
    EXPECT_FALSE(m_defaults->objectForKey("XVStatusItemHideIcon").isValid());

    // Only a number converts.
    m_defaults->setObject("yes", "XVStatusItemHideIcon");
    delegate.migratePrefs();
    EXPECT_EQ(m_defaults->objectForKey("XVStatusItemHideIcon"), "yes");
}

TEST_F(KesAppDelegateTest, TellsFileKindsByExtension)
{
    // The program's own extensions are compared exactly, so "KESTRIXEXT" is no match, while the
    // extensions of snippets are lower-cased first, so "TS" and "YML" are. A slash at the end, as
    // folders may have, does not count. "/a/kestrixext" has no dot and therefore no extension at
    // all. "kestrixextz" has to be told from "kestrixext", which it begins with.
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
        EXPECT_EQ(KesOpenRequestRouter::fileKindForURL(QUrl::fromLocalFile(c.path)), c.kind);
    }
    // The same extension on a web address gives no kind, so only local files are ever opened this
    // way.
    EXPECT_EQ(KesOpenRequestRouter::fileKindForURL(QUrl("https://example.com/b.kestrixext")),
              KesFileKind::None);
}

TEST_F(KesAppDelegateTest, OnlyTheLastRequestBeforeLaunchRuns)
{
    KesAppDelegate delegate(services());
    // Both files go into a single waiting block. There is room for just one block, so the link
    // that follows replaces them together.
    delegate.openURLs({file("a.kestrixtxt"), file("b.js")});
    EXPECT_TRUE(delegate.openRequests().hasDelayBlock());
    delegate.handleURL(QUrl("kestrix://launch"));
    EXPECT_TRUE(m_installer->calls.isEmpty());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(m_installer->calls.isEmpty()) << "the URL replaced the block of the two files";
    EXPECT_FALSE(delegate.openRequests().hasDelayBlock());

    // After launch requests run at once, each file by its kind, unknown kinds skipped.
    delegate.openURLs({file("c.kestrixtxt"), file("d.pdf"), QUrl::fromLocalFile(m_dir + "/e.kestrixext")});
    EXPECT_EQ(m_installer->calls,
              (QStringList{"text:" + m_dir + "/c.kestrixtxt", "folder:" + m_dir + "/e.kestrixext"}));
}

TEST_F(KesAppDelegateTest, DispatchesKestrixURLsByHost)
{
    KesAppDelegate delegate(services());
    // Only the second launch call is made. That is enough for requests to run at once instead of
    // being held back as a waiting block.
    delegate.applicationDidFinishLaunching();

    const QUrl callback("kestrix://callback?code=1&state=2");
    delegate.handleURL(callback);
    // The host matches but the scheme does not, so this must not count as a callback. An unknown
    // host with data, further down, is passed over just as quietly.
    delegate.handleURL(QUrl("https://callback/x"));
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.handleURL(QUrl("kestrix://elsewhere?data=AAAA"));
    // Only the one genuine callback arrives, and with its query complete, since the coordinator
    // needs the values in it.
    EXPECT_EQ(m_auth->callbacks, QList<QUrl>{callback});
    EXPECT_TRUE(m_installer->calls.isEmpty());
    EXPECT_TRUE(m_alerts->questions.isEmpty());
}

TEST_F(KesAppDelegateTest, HandsZipDataFromAURLToTheInstallerWithinItsLimits)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();
    // The length is given because the data is binary: 31 characters and the zero byte that ends
    // the literal make 32. The zero at the end also shows that the bytes come through without
    // being treated as text.
    const QByteArray zip("PK\x03\x04 not really a zip but bytes", 32);
    QUrl url("kestrix://install-zip");
    // Base64 may contain plus, slash and equals signs, which can be changed or misread in a query,
    // so the text is percent-encoded. These 32 bytes become 44 characters with one equals sign at
    // the end.
    url.setQuery("data=" + QUrl::toPercentEncoding(QString::fromLatin1(zip.toBase64())));

    // The installer asks, naming what it found; the link alone asks nothing.
    delegate.handleURL(url);
    EXPECT_EQ(m_installer->lastZipData, zip);
    EXPECT_TRUE(m_alerts->questions.isEmpty());

    // No data, broken data and too much data never reach the question.
    m_installer->calls.clear();
    m_alerts->questions.clear();
    delegate.handleURL(QUrl("kestrix://install-zip"));
    // Decodes to three percent signs, which are not in the Base64 alphabet, so the data is broken
    // after the percent-encoding has been undone correctly.
    delegate.handleURL(QUrl("kestrix://install-zip?data=%25%25%25"));
    QUrl huge("kestrix://install-zip");
    // Four characters carry three bytes, so the text is always a little too long whatever the
    // limit. With a limit of 100, 100 / 3 * 4 + 8 is 140 characters, which decode to 105 bytes;
    // rounding down loses at most two bytes and the extra eight characters add six.
    huge.setQuery("data=" + QString(KesOpenRequestRouter::MaxInstallZipBytes / 3 * 4 + 8, QLatin1Char('A')));
    delegate.handleURL(huge);
    EXPECT_TRUE(m_alerts->questions.isEmpty());
    EXPECT_TRUE(m_installer->calls.isEmpty());
}

TEST_F(KesAppDelegateTest, DeletesAZippedExtensionOnlyWhenItInstalled)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();
    const QUrl kept = file("kept.kestrixextz");
    // The installer is called but reports failure, so the user's file has to stay for another try.
    m_installer->succeeds = false;
    delegate.openURLs({kept});
    EXPECT_TRUE(QFileInfo::exists(kept.toLocalFile()));

    const QUrl installed = file("installed.kestrixextz");
    m_installer->succeeds = true;
    delegate.openURLs({installed});
    EXPECT_FALSE(QFileInfo::exists(installed.toLocalFile()));
    // Both files reached the installer, so the first one was kept because of the result and not
    // because it was skipped.
    EXPECT_EQ(m_installer->calls.size(), 2);
}

TEST_F(KesAppDelegateTest, RefusesAConfigurationFileThatIsNoPropertyList)
{
    KesAppDelegate delegate(services());
    delegate.applicationDidFinishLaunching();
    // The extension alone makes it a configuration file; the contents are looked at only when it
    // is read.
    const QUrl config = file("broken.kestrixconfig", "not a plist");
    delegate.openURLs({config});
    ASSERT_EQ(m_alerts->shown.size(), 1);
    EXPECT_EQ(m_alerts->shown[0].first, "Configuration Not Updated");
    EXPECT_TRUE(m_alerts->shown[0].second.startsWith(
        "Kestrix did not update its configuration from the file '" + config.toLocalFile() + "'. "))
        << m_alerts->shown[0].second.toStdString();
    // The message has to be longer than the fixed sentence with the path in it, which means that a
    // reason follows. Its wording is left open, since it may come from the reader of property
    // lists.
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
    // Cleared after each part, so that each check sees only the calls of the step before it.
    m_prefs->calls.clear();

    EXPECT_TRUE(delegate.showPrefsWithPane("Actions"));
    EXPECT_EQ(m_prefs->calls, (QStringList{"pane:Actions", "center", "show"}));
    m_prefs->calls.clear();

    // Visible already: no centring again.
    delegate.showPrefs();
    EXPECT_FALSE(m_prefs->calls.contains("center"));
    EXPECT_FALSE(m_prefs->calls.contains("pane:General"));
    m_prefs->calls.clear();

    // Missing access leads to the General pane even though the window is open on another one. The
    // helper is not refreshed, so the state has to be read when the window is asked for.
    m_axStatus->setState(false);
    delegate.showPrefs();
    EXPECT_EQ(m_prefs->calls.value(0), "pane:General");
    m_prefs->calls.clear();

    delegate.showSoftwareUpdate();
    EXPECT_EQ(m_prefs->calls.first(), "pane:App");
    EXPECT_EQ(m_prefs->calls.last(), "releaseNotes");
    // Five requests were made above, the failed one included, and all of them used one controller.
    EXPECT_EQ(m_prefsMade, 1);
}

TEST_F(KesAppDelegateTest, SettingsWithoutASettingsWindowAreAnErrorInTheLog)
{
    KesAppDelegate::Services s = services();
    s.makePrefs = nullptr;
    KesAppDelegate delegate(std::move(s));
    // A second recorder inside the test, so that the lines counted below come only from the two
    // calls in the loop.
    platform::ScopedRecordingSystemLog log;
    // With and without access the way to the window differs, as the General pane is chosen in one
    // case only. Both ways have to end in the log, one line each, which makes the two lines
    // expected below.
    for (const bool ax : {true, false}) {
        m_axStatus->setState(ax);
        delegate.showPrefs();
    }
    EXPECT_TRUE(m_alerts->shown.isEmpty());
    EXPECT_EQ(
        log.lines().filter("[ERROR] KesAppDelegate: Settings: there is no settings window to show").size(), 2)
        << log.lines().join("\n").toStdString();
}

TEST_F(KesAppDelegateTest, ASyncUpdateRefreshesTheOpenSettingsAsARemoteImport)
{
    KesAppDelegate delegate(services());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.showPrefsWithPane(QStringLiteral("Actions")));
    // Drops the calls that opened the window, so the comparison below covers the sync update
    // alone.
    m_prefs->calls.clear();
    delegate.handleSyncUpdate();
    // Not a plain reload: that would keep undo steps recorded against the layout before the import.
    EXPECT_EQ(m_prefs->calls, QStringList{"remoteImport"});
}

TEST_F(KesAppDelegateTest, QuitStopsTheServerAndEndsTheProgram)
{
    KesAppDelegate delegate(services());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.httpServer(), nullptr);
    delegate.quit();
    // The server object is still there after quitting but no longer accepts connections, so the
    // delegate can be asked about it.
    EXPECT_FALSE(delegate.httpServer()->isListening());
    // Status 0 marks an ordinary end, in contrast to the 1 that a failed start reports.
    EXPECT_EQ(m_terminations, QList<int>{0});
}

} // namespace

namespace {

TEST_F(KesAppDelegateTest, TheStatusMenuNamesTheRuleThatExcludesTheFrontmostApp)
{
    KesRulesController::sharedInstance()->clearDecisions(); // the shared record outlives earlier tests
    EXPECT_TRUE(KesAppDelegate::frontmostDenyDecision().isEmpty()) << "no frontmost application";
    m_workspace->launch({77, "org.example.Mail", "Mail", QString(), false});
    // Launching an application does not bring it to the front; the decision is looked up for the
    // active one.
    m_workspace->activate(77);
    EXPECT_TRUE(KesAppDelegate::frontmostDenyDecision().isEmpty()) << "nothing refused it yet";

    // The decision is recorded for the same bundle identifier as the active application, which is
    // how the two are matched. Recording it is enough, and no rule has to be evaluated here.
    KesRulesController::sharedInstance()->recordPolicyDecision(KesPolicyManifest::forApp("org.example.Mail"),
                                                               "app", false, KesUserAppsListRuleId, nullptr);
    const QString line = KesAppDelegate::frontmostDenyDecision();
    // Only the end of the line is fixed here. The complete line is compared further down with what
    // the menu shows.
    EXPECT_TRUE(line.endsWith(" is excluded")) << line.toStdString();

    // The menu shows it while the popup is on.
    KesAppDelegate::Services s = services();
    s.makeStatusItem = true;
    // The services set by the fixture contain no source for this line, so the static function is
    // plugged in, the same one called directly above.
    s.denyDecisionForFrontmostApp = &KesAppDelegate::frontmostDenyDecision;
    KesAppDelegate delegate(std::move(s));
    delegate.applicationWillFinishLaunching();
    // applicationDidFinishLaunching is not called, so the observation of the setting has not begun
    // and the state has to be set by hand.
    delegate.setKesEnabled(true);
    delegate.statusItem()->menuWillOpen(Qt::NoModifier);
    EXPECT_TRUE(delegate.statusItem()->infoAction()->isVisible());
    EXPECT_EQ(delegate.statusItem()->infoAction()->text(), line);
}

// An extension installed through the program's own installer (an opened snippet file) gets its action in
// the layout, and the next menu shows it.
TEST_F(KesAppDelegateTest, ASyncedUnsignedExtensionRunsOnceTheUserConfirmsItHere)
{
    // Keeps the files unpacked for running extensions inside the test's temporary directory.
    KesRuntimeFolders::setRuntimeRootForTesting(m_dir + "/Runtime");
    // Holds the question open, so that the state between asking and answering can be examined.
    m_alerts->answerAtOnce = false;
    KesAppDelegate delegate(services());
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    const auto registry = delegate.extensionsRegistry();

    // Another machine's install, as the mirror imports it.
    auto package = std::make_shared<KesPackage>();
    ASSERT_TRUE(package->addEntryWithPath(
        "Config.ts",
        "// #kestrix.name: Planted\n// #kestrix.identifier: com.example.planted\n"
        "export const actions = [{title: 'Planted', code(): string { return 'p'; }}];\n",
        false));
    KesErrorPtr error;
    bool inserted = false;
    // Writes the package straight into the store, past the installer. The registry has not been
    // told, which is the situation after a sync, and handleSyncUpdate has to discover it.
    ASSERT_TRUE(KesPackageLoader::upsertExtensionFromPackage(
        package, registry->managedObjectContext(), &inserted,
        KesPackageInstallContext::contextWithInstallMethod(2, {}, {}), KesSignaturePolicyStrict, &error));
    ASSERT_TRUE(registry->managedObjectContext()->save(&error));

    delegate.handleSyncUpdate();
    // The second update comes while the question is still unanswered and must not ask it again.
    delegate.handleSyncUpdate();
    EXPECT_FALSE(registry->installedExtensionWithIdentifier("com.example.planted"));
    ASSERT_EQ(m_alerts->questions.size(), 1) << "asked once per package";
    // The question must not block: an update arrives by itself, at a moment when the user may be
    // doing something else.
    EXPECT_EQ(m_alerts->modalCalls, 0);
    EXPECT_EQ(m_alerts->questions[0],
              (QStringList{
                  "Unsigned Extension",
                  "\"Planted\" was installed on another machine that shares your sync folder, and has "
                  "not run on this one. \"Planted\" is not signed by Harrowind Software. Only install "
                  "this extension if you got it from a source you trust.\n\nIt asks for no special access.",
                  "Install \"Planted\"", "Don't Install"}));
    m_alerts->answerNext(true);
    // The extension becomes available within the answer itself, without another sync update.
    ASSERT_TRUE(registry->installedExtensionWithIdentifier("com.example.planted"));
    EXPECT_TRUE(registry->extensionsAwaitingConfirmation().isEmpty());
    // The confirmation is remembered, so a further update neither asks again nor takes the
    // extension away.
    delegate.handleSyncUpdate();
    EXPECT_EQ(m_alerts->questions.size(), 1);
    EXPECT_TRUE(registry->installedExtensionWithIdentifier("com.example.planted"));
}

TEST_F(KesAppDelegateTest, AnInstalledExtensionsActionJoinsTheLayoutAndTheNextMenu)
{
    KesRuntimeFolders::setRuntimeRootForTesting(m_dir + "/Runtime");
    KesAppDelegate::Services s = services();
    s.installer = nullptr; // the program's installer
    KesAppDelegate delegate(std::move(s));
    delegate.handleURL(QUrl("kestrix://launch"));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The first layout already has rows for the built-ins, so the test counts from here instead of
    // expecting a fixed number.
    const qsizetype rowsBefore = delegate.layoutStore()->rootLayoutItems().size();

    delegate.openURLs(
        {file("upper.js", "// #kestrix.name: Upper Case\n// #kestrix.identifier: com.example.upper\n"
                          "exports.action = (input) => input.text.toUpperCase();\n")});
    // The installation may finish on a later turn. Should it fail, the message shows the first
    // alert, which normally holds the reason.
    ASSERT_TRUE(kestest::pumpUntil([&] { return delegate.extensionsRegistry()->hasInstalledExtensions(); }))
        << (m_alerts->shown.isEmpty()
                ? ""
                : (m_alerts->shown[0].first + ": " + m_alerts->shown[0].second).toStdString());
    EXPECT_FALSE(m_log.lines().join("\n").contains("Failed to add installed extension"))
        << m_log.lines().join("\n").toStdString();
    const auto rows = delegate.layoutStore()->rootLayoutItems();
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    // The identifier of the new action is made by the program, so the row is found through the
    // title of its provider. A row whose provider cannot be found is passed over instead of being
    // followed through a null pointer.
    const auto added = std::find_if(rows.begin(), rows.end(), [&](const auto &row) {
        const auto provider =
            delegate.actionsCoordinator()->providerWithIdentifier(row->providerIdentifier());
        return provider && provider->localizedName() == "Upper Case";
    });
    ASSERT_NE(added, rows.end());
    EXPECT_TRUE((*added)->canonical());
    EXPECT_TRUE((*added)->enabled());
    EXPECT_TRUE(m_prefs->calls.contains("pane:Actions")) << "the settings show where it went";

    std::optional<KesResolvedMenuNodeList> nodes;
    delegate.menuBuilder()->buildMenuForEvent(KesEvent::mockEvent(),
                                              [&](const KesResolvedMenuNodeList &built) { nodes = built; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }));
    const QString menu = KesMenuDump::textForResolvedMenuNodes(*nodes);
    // The title alone could come from elsewhere; the row identifier as source ties the entry to
    // the row that was just added.
    EXPECT_TRUE(menu.contains("\"Upper Case\"") && menu.contains("source=" + (*added)->identifier()))
        << menu.toStdString();

    // Installing it again adds nothing: its action is already there.
    EXPECT_EQ(delegate.ensureActionLayoutItem((*added)->providerIdentifier()).created, false);
    EXPECT_EQ(delegate.layoutStore()->rootLayoutItems().size(), rowsBefore + 1);
    delegate.applicationWillTerminate();
    // The runtime root is process-wide, so it must not go on pointing into this test's directory.
    KesRuntimeFolders::setRuntimeRootForTesting(QString());
}

// The feedback window's clicks reach the running action's stop from the start-up step on.
class RecordingSpinnerWindow : public KesSpinnerWindowing {
public:
    // Public, so the test can see whether a handler was set and can call it in place of a real
    // click.
    std::function<void()> clickHandler;
    void setGeometry(const QPointF &, double) override {}
    void showSpinning() override {}
    void showIcon(const QString &, const QString &) override {}
    void fadeOutAfter(double) override {}
    void hideNow() override {}
    void sayNo() override {}
    void setClickHandler(std::function<void()> handler) override { clickHandler = std::move(handler); }
    // Set by the test in place of a real pointer position; the click detector's callbacks ask for
    // it through containsPointer.
    bool pointerInside = false;
    bool containsPointer() const override { return pointerInside; }
};

TEST_F(KesAppDelegateTest, AClickOnTheFeedbackWindowStopsTheRunningAction)
{
    const auto window = std::make_shared<RecordingSpinnerWindow>();
    KesAppDelegate::Services s = services();
    s.spinnerWindow = window;
    bool popupHasPointer = false;
    // Captures by reference, so changing the flag later in the test changes the answer without
    // touching the delegate again.
    s.suppressMouseEvent = [&] {
        return popupHasPointer;
    };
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
    // The window is in the services from the beginning, but it is connected only in the spinner
    // step of applicationDidFinishLaunching.
    EXPECT_FALSE(window->clickHandler);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.startupTrace().contains("spinnerWindow"));
    ASSERT_TRUE(window->clickHandler);
    int stops = 0;
    // The window's handler stays the same throughout; the spinner passes the click on to whichever
    // block is set at the time. That is why cancelling has to drop the block and not the handler.
    delegate.spinner().setOnSpinnerClickBlock([&] { ++stops; });
    window->clickHandler();
    EXPECT_EQ(stops, 1);
    delegate.spinner().cancelSpinnerNow();
    window->clickHandler();
    EXPECT_EQ(stops, 1) << "once the action ended a click stops nothing";

    // Mouse activity over the showing window, or while an action works in the background, is no
    // selection; over the popup neither.
    const std::shared_ptr<KesClickDetectorDelegate> callbacks = delegate.clickDetectorDelegate();
    ASSERT_TRUE(callbacks);
    // The starting point with all three reasons absent. Each is then switched on alone, and the
    // one before is switched off first, so that no check passes because of another reason.
    EXPECT_FALSE(callbacks->clickDetectorSuppressMouseEvent());
    window->pointerInside = true;
    EXPECT_TRUE(callbacks->clickDetectorSuppressMouseEvent());
    window->pointerInside = false;
    // Begin and end come as a pair; without the end call the next check would succeed even if the
    // popup were ignored.
    delegate.beginServicesWorkInBackground();
    EXPECT_TRUE(callbacks->clickDetectorSuppressMouseEvent());
    delegate.endServicesWorkInBackground();
    popupHasPointer = true;
    EXPECT_TRUE(callbacks->clickDetectorSuppressMouseEvent());
    delegate.applicationWillTerminate();
}

// The program's window: the bundle's tick and cross, and a click on the real window reaches the handler.
TEST_F(KesAppDelegateTest, TheProgramsFeedbackWindowShowsBundleImagesAndPassesClicksOn)
{
    EXPECT_FALSE(KesProgramSpinnerWindow::imageNamed("tick").isNull());
    EXPECT_FALSE(KesProgramSpinnerWindow::imageNamed("cross").isNull());
    EXPECT_TRUE(KesProgramSpinnerWindow::imageNamed("").isNull());
    const auto program = KesProgramSpinnerWindow::create();
    int clicks = 0;
    program->setClickHandler([&] { ++clicks; });
    program->setGeometry(QPointF(200, 200), 30);
    program->showIcon("tick", "Copied");
    // Asks whether the view would show within its window, which does not depend on how the
    // platform has mapped the window itself.
    EXPECT_TRUE(program->window()->shadeView()->isVisibleTo(program->window()));
    // The second argument of setGeometry above, 30, comes back as the height of the frame.
    EXPECT_EQ(program->window()->popupFrame().height(), 30);
    // A release of the left button: that button is named as the cause, while the set of buttons
    // still held is empty, as Qt reports it once the last one is let go.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Delivered directly, without the event queue, so the click can be counted on the next line.
    QApplication::sendEvent(program->window(), &release);
    EXPECT_EQ(clicks, 1);
    // Takes the real window off the screen before the test ends.
    program->hideNow();
}

} // namespace
