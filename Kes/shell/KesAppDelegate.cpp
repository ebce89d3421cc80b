/*
 * Builds the running program in two launch phases and connects its parts. The first phase migrates
 * settings, opens the store, shows the tray icon, starts the local server and makes the registries
 * and the action coordinator; the second makes the click detector, display, menu builder, pipeline
 * and shortcut on top of them. Parts passed in as services take precedence over the defaults made
 * here. Detected clicks and summons go to the event pipeline, while settings and sync work go to
 * the coordinator, the registry and the settings window. Many delayed callbacks hold m_self
 * weakly, so they do nothing once the delegate has gone.
 */
#include "Kes/shell/KesAppDelegate.h"

#include "Kes/actions/KesInceptionMenuTransformer.h"
#include "Kes/actions/services/KesServiceKindMakers.h"
#include "Kes/actions/services/KesShareBridge.h"

#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/runtime/api/KesSpelling.h"
#include "Kes/shell/KesScriptRunnerClientInstall.h"
#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesClickDetectorCallbacks.h"
#include "Kes/extensions/KesAuthSecret.h"
#include "Kes/extensions/KesExtensionUpdater.h"
#include "XVKit/XVSystemQueries.h"

#include "Kes/capture/KesActivity.h"
#include "Kes/capture/KesAppObserver.h"
#include "Kes/capture/KesCursorInfo.h"
#include "Kes/capture/KesMacros.h"
#include "Kes/capture/KesMonitorConnection.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesRulesController.h"
#include "Kes/layout/KesRegistryLayoutProviders.h"
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/popup/KesDisplay.h"
#include "Kes/popup/KesIconServer.h"
#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/actions/KesMenuDump.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/layout/KesLayoutRepairs.h"
#include "Kes/runtime/KesJSMemory.h"
#include "Kes/shell/KesBuiltinNames.h"
#include "Kes/shell/KesExtensionInstallQuestion.h"
#include "Kes/shell/KesProgramExtensionsInstaller.h"
#include "Kes/shell/KesStatusItem.h"
#include "Kes/shell/core/KesConfig.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesConstants.h"
#include "Kes/shell/core/KesTweaks.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Kes/extensions/KesAuthCoordinator.h"
#include "Kes/extensions/KesExtensionConfigServer.h"
#include "Kes/shell/KesSingleInstance.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/shell/KesAppPerformingDelegate.h"
#include "Kes/shell/KesProgramExtensionServices.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"

#include "Kes/shell/KesHealthRoute.h"
#include "Kes/shell/KesHttpServerLauncher.h"
#include "Kes/shell/core/KesLogger.h"
#include "Kes/shell/core/KesMigrationSupport.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVConsoleController.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVKeyConverter.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVPrefsObservation.h"

#include "Platform/bundle/Bundle.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/pasteboard/Pasteboard.h"

#include <QAction>
#include <QKeySequence>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <exception>

namespace {

const QString kEnabledKey = QStringLiteral("KesEnabled");
const QString kShowInMenuBarKey = QStringLiteral("ShowInMenuBar");
// Has the opposite sense of ShowInMenuBar: true here means the icon is hidden. migratePrefs()
// turns it round.
const QString kLegacyHideIconKey = QStringLiteral("XVStatusItemHideIcon");

const QString kModelName = QStringLiteral("Kestrix");
const QString kCloudKitContainerIdentifier = QStringLiteral("iCloud.com.harrowind.kestrix");
const QString kEnableICloudSyncKey = QStringLiteral("EnableICloudSync");
const QString kAllowSummonDuringActionKey = QStringLiteral("AllowSummonDuringAction");
const QString kCleanupHorizonKey = QStringLiteral("KesCleanupHorizonSeconds");
// Both delays count from the moment applicationWillFinishLaunching() schedules them together, so
// the late collection comes about 8 s after the idle release (15 - 7).
constexpr double kGarbageCollectionDelaySeconds = 15;
// Start-up's script work is over by then and the pool workers that ran it have idled out (after 5 s):
// the collector scans thread stacks conservatively, and a parked worker's stack can still point into
// the compiler's objects.
constexpr double kIdleMemoryReleaseDelaySeconds = 7;

bool g_appIsBeta = false;
// Each name is added before its step runs, so after a set-up that stopped halfway the last entry
// is the step it stopped in.
QStringList g_initializeTrace;
// The initial defaults of classes above the shell, by class name, given by main().
QHash<QString, std::function<QVariantMap()>> g_providedInitialDefaults;

// Runs a launch method's body; an exception ends start-up through fatalError().
template <typename Body> void guarded(KesAppDelegate &delegate, Body body)
{
    // The first exception skips the rest of the body, so parts that later steps would have made
    // stay null. A std::exception passes its own text on; other thrown values get a fixed one.
    // Blocks that the body only schedules run after this try has ended and are not covered by it.
    try {
        body();
    } catch (const std::exception &exception) {
        delegate.fatalError(QString::fromUtf8(exception.what()));
    } catch (...) {
        delegate.fatalError(QStringLiteral("unknown exception"));
    }
}

} // namespace

// The order in here counts. The display hooks are filled in before the spinner control takes them,
// the layout hook before m_installResults takes it, and the installer before the open-request
// router does; a default set afterwards would not reach a part that was given an empty one. m_self
// is a small shared cell that holds this pointer. Its only use is its lifetime: a weak pointer to
// it tells a late callback whether the delegate still exists.
KesAppDelegate::KesAppDelegate(Services services)
    : m_services(std::move(services)), m_self(std::make_shared<KesAppDelegate *>(this))
{
    // Without makeDisplay the popup hooks stay as they were passed in, perhaps empty, which is why
    // appear(), the click callbacks and methodsPresentTransientAction() test them before each
    // call.
    if (m_services.makeDisplay)
        useDisplayServices();
    // The callbacks look things up when a drop arrives, not now: openURLs() needs m_openRequests,
    // which is made further down, and the snippet callback reads the installer of that moment,
    // answering false when there is none.
    m_dropHandler = std::make_unique<KesStatusItemDropHandler>(KesStatusItemDropHandler::Callbacks{
        [](const QUrl &url) { return KesOpenRequestRouter::canOpenFileURL(url); },
        [this](const QList<QUrl> &urls) { openURLs(urls); }, m_services.isCandidateSnippetText,
        [this](const QString &text) {
            return m_services.installer && m_services.installer->installExtensionFromSnippetText(text);
        }});
    m_app = std::make_shared<KesApp>(this);
    // Installed extensions' actions go into the layout through the coordinator made at start-up.
    if (!m_services.ensureActionLayoutItem)
        m_services.ensureActionLayoutItem = [this](const QString &providerIdentifier) {
            return ensureActionLayoutItem(providerIdentifier);
        };
    m_spinner = std::make_unique<KesSpinnerControl>(
        m_services.spinnerWindow,
        KesSpinnerControl::Sources{m_services.lastClickedButtonFrame, m_services.buttonHeight, [] {
                                       return KesConstants::timeIntervalNamed(QStringLiteral("SpinnerDelay"));
                                   }});
    // m_prefs goes in as a lookup because it is still null here. The settings window is made on
    // first use, and a copy taken now would stay null.
    m_installResults = std::make_shared<KesInstallResults>(KesInstallResults::Services{
        m_services.alerts, [this] { return m_prefs; },
        [this](const QString &pane) { return showPrefsWithPane(pane); }, m_services.ensureActionLayoutItem,
        m_services.playSound, m_services.activate, this});
    // The program's own installer unless a test brought one; its installer comes at start-up.
    if (!m_services.installer) {
        // The wrapper is made now so that the router below can be given an installer;
        // applicationWillFinishLaunching() attaches the one that does the work through
        // setInstaller(). Whether m_programInstaller is set also decides later if the installer,
        // its updater and the menu transformer are made here at all.
        m_programInstaller =
            std::make_shared<KesProgramExtensionsInstaller>(m_services.alerts, m_installResults);
        m_services.installer = m_programInstaller;
    }
    m_openRequests = std::make_unique<KesOpenRequestRouter>(m_services.alerts, m_services.installer,
                                                            m_services.authCoordinator);
    // The icon, the appear switch and the info line follow the trust state as housekeeping reads it.
    if (m_services.accessHelper)
        m_services.accessHelper->addObserver(this, XVUniversalAccessHelper::AxEnabledKey);
}

// Fills only the hooks that are still empty, so one that was passed in wins. The lambdas read
// m_display at each call instead of capturing its value, which lets the same hooks start to work
// as soon as applicationDidFinishLaunching() assigns the display.
void KesAppDelegate::useDisplayServices()
{
    // The display is made later, at its start-up step; until then these answer as if no popup had shown.
    if (!m_services.setDisplayKeyboardMode)
        m_services.setDisplayKeyboardMode = [this](bool on) {
            if (m_display)
                m_display->setKeyboardMode(on);
        };
    if (!m_services.lastClickedButtonFrame)
        m_services.lastClickedButtonFrame = [this] {
            return m_display ? m_display->lastClickedButtonFrame() : QRectF();
        };
    if (!m_services.buttonHeight)
        m_services.buttonHeight = [] {
            return KesPopupConfig::buttonHeight();
        };
    if (!m_services.suppressMouseEvent)
        m_services.suppressMouseEvent = [this] {
            return m_display && m_display->mouseIn();
        };
    if (!m_services.presentTransientAction)
        m_services.presentTransientAction = [this](const QString &title, std::function<void()> perform) {
            if (!m_display) {
                XVLogError(
                    QStringLiteral("A script's text cannot be shown: there is no popup to show it in"));
                return;
            }
            // The text is shown as a popup with a single action, whose title is the text; the
            // closure is moved into that action and runs when it is performed.
            m_display->presentTransientNodes(
                {std::make_shared<KesMenuAction>(title, nullptr, nullptr, std::move(perform))});
        };
}

// Takes back what this object registered outside itself, since those places would otherwise keep
// calling or pointing to it. m_scriptingStarted and m_observingEnabled record what really began:
// both happen late in start-up, so a delegate that ends early has nothing to undo there.
KesAppDelegate::~KesAppDelegate()
{
    // Cleared only while the shared services are still the ones this delegate installed. A set
    // that was there before, or that replaced them since, belongs to someone else and stays, along
    // with the kind makers.
    if (m_extensionServices && KesExtensionServices::shared() == m_extensionServices) {
        KesExtensionServices::setShared(nullptr);
        KesRemoveServiceKindMakers();
    }
    if (m_scriptingStarted)
        m_services.scriptingEndpoint->stop();
    if (m_activityMonitor)
        m_activityMonitor->stopMonitor();
    if (m_services.accessHelper)
        m_services.accessHelper->removeObserver(this, XVUniversalAccessHelper::AxEnabledKey);
    if (m_observingEnabled)
        stopObservingPrefsKey(this, kEnabledKey);
}

// Class-level set-up

void KesAppDelegate::initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    // Set before the steps run, so a call made during them returns at once as well, and a set-up
    // ended by an exception is not started a second time.
    initialized = true;

    const auto step = [](const char *name) {
        g_initializeTrace.append(QString::fromLatin1(name));
    };
    step("appIsBeta");
    // Has to precede the initialDefaults step: appInitialDefaults() copies this flag into
    // BetaUpdates, and before this line it is false for every channel.
    g_appIsBeta = platform::Bundle::main()->objectForInfoDictionaryKey(
                      QStringLiteral("HarrowindReleaseChannel")) == QStringLiteral("Beta");
    step("KesConfig");
    KesConfig::initialize();
    XVLogInfo(QStringLiteral("Kestrix initializing"));
    step("KesActivity");
    KesActivity::sharedInstance();
    step("keyCombos");
    XVKeyCommander::sharedInstance().setKeyCombosWithDictionary(
        XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));
    step("initialDefaults");
    QList<QVariantMap> dictionaries;
    for (const auto &[name, dictionary] : contributedInitialDefaults())
        dictionaries.append(dictionary);
    XVDefaults::defaults().registerDefaults(mergedInitialDefaults(dictionaries));
    step("migrateLegacyKeys");
    KesDeveloperSettings::migrateLegacyKeys();
}

QStringList KesAppDelegate::initializeTrace()
{
    return g_initializeTrace;
}

QList<std::pair<QString, QVariantMap>> KesAppDelegate::contributedInitialDefaults()
{
    // The migration's first action order names the built-ins.
    KesMigrationSupport::setBuiltinActionNaming(std::make_shared<KesBuiltinNames>());
    // A missing provider gives an empty std::function, which tests false. The class then still
    // appears in the list, as "KesPrefsWindowController (hook)" with an empty map: the gap shows
    // to whoever reads the list, and the merge gains nothing from it.
    const auto hook = [](const char *name) {
        const QString className = QString::fromLatin1(name);
        if (const auto provider = g_providedInitialDefaults.value(className))
            return std::pair{className, provider()};
        return std::pair{className + QStringLiteral(" (hook)"), QVariantMap()};
    };
    // The order of this list matters when two classes set the same key, because
    // mergedInitialDefaults() lets the later entry win.
    return {
        {QStringLiteral("KesAppDelegate"), appInitialDefaults()},
        {QStringLiteral("KesPopupConfig"), KesPopupConfig::initialDefaults()},
        {QStringLiteral("KesPolicy"), KesPolicy::initialDefaults()},
        {QStringLiteral("KesMigrationSupport"), KesMigrationSupport::sharedInstance().initialDefaults()},
        hook("KesPrefsWindowController"),
        hook("KesPrefsExtensionsSheetViewController"),
        {QStringLiteral("KesDeveloperSettings"), KesDeveloperSettings::sharedInstance().initialDefaults()},
    };
}

// Asks the rules about the frontmost program first and stops at a non-empty answer. Only when that
// one is not denied does the owner of the menu bar get asked, which can be a different process. An
// empty result means that neither is denied.
QString KesAppDelegate::frontmostDenyDecision()
{
    const std::shared_ptr<KesRulesController> rules = KesRulesController::sharedInstance();
    const QString frontmost = rules->denyDecisionStringForApp(XVBundleIdentifierForPid(XVFrontmostAppPid()));
    if (!frontmost.isEmpty())
        return frontmost;
    return rules->denyDecisionStringForApp(XVBundleIdentifierForPid(XVMenuBarOwnerPid()));
}

bool KesAppDelegate::appIsBeta()
{
    return g_appIsBeta;
}

QVariantMap KesAppDelegate::appInitialDefaults()
{
    return {{kEnabledKey, true}, {kShowInMenuBarKey, true}, {QStringLiteral("BetaUpdates"), g_appIsBeta}};
}

// Call this before initialize(), which registers only the providers it finds at that moment. A
// second provider for the same class name replaces the first.
void KesAppDelegate::provideInitialDefaults(const QString &className, std::function<QVariantMap()> provider)
{
    g_providedInitialDefaults.insert(className, std::move(provider));
}

// Inserting a map into a QVariantMap overwrites keys that are already there, so the later
// dictionary wins: {a: 1, b: 2} followed by {b: 3} gives {a: 1, b: 3}.
QVariantMap KesAppDelegate::mergedInitialDefaults(const QList<QVariantMap> &dictionaries)
{
    QVariantMap merged;
    for (const QVariantMap &dictionary : dictionaries)
        merged.insert(dictionary);
    return merged;
}

// Launch

void KesAppDelegate::migratePrefs()
{
    // "ShortcutAppear" holds an archive in a format nothing here decodes; it stays in place, as a failed
    // conversion would leave it.
    platform::UserDefaults &defaults = XVDefaults::defaults();
    const QVariant hideIcon = defaults.objectForKey(kLegacyHideIconKey);
    // Only a boolean or a number is converted. A stored true (hide) becomes ShowInMenuBar = false,
    // and 0 becomes true. A missing value or a string takes the default branch, which leaves both
    // keys as they are. The new key is written before the old one goes, so a stop in between only
    // repeats the conversion, and with the old key gone later starts no longer overwrite the
    // user's choice.
    switch (hideIcon.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        defaults.setObject(!hideIcon.toBool(), kShowInMenuBarKey);
        defaults.removeObjectForKey(kLegacyHideIconKey);
        break;
    default:
        break;
    }
}

void KesAppDelegate::installExtensionConfigLoader()
{
    // Snippets, packages and the configuration route read configurations through this loader; keychain
    // write failures reach the user through the delegate's alerts.
    KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
    // Held weakly because the presenter is stored with the helper class and not with this
    // delegate, so it can outlast the alerts. Once they are gone a message is dropped.
    const std::weak_ptr<KesAlerts> alerts = m_services.alerts;
    KesKeychainHelper::setAlertPresenter([alerts](const QString &message, const QString &informativeText) {
        if (const std::shared_ptr<KesAlerts> shown = alerts.lock())
            shown->showAlert(message, informativeText);
    });
}

void KesAppDelegate::installExtensionServices()
{
    // Tests bring their own services. An action's scripts run with its resolved item as their host, and
    // the nodes they describe become the menu model's, performed by the runtime performers.
    if (KesExtensionServices::shared())
        return;
    // Stays null when other services were already shared; the destructor compares this member with
    // the shared set to decide whether to take it down.
    m_extensionServices = std::make_shared<KesProgramExtensionServices>();
    m_extensionServices->useMenuModel();
    KesExtensionServices::setShared(m_extensionServices);
    // Config-declared actions of every kind load from here on.
    KesInstallServiceKindMakers();
}

void KesAppDelegate::makeExtensionUpdater(const std::shared_ptr<KesExtensionsInstaller> &installer)
{
    // The providers are read at each check: the coordinator is made after the updater, and installs
    // change the list.
    auto providers = [weakSelf = std::weak_ptr<KesAppDelegate *>(m_self)] {
        // Before the coordinator is made, and after the delegate has gone, the list is empty and a
        // check sees no providers.
        const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock();
        return self && (*self)->m_actionsCoordinator ? (*self)->m_actionsCoordinator->allProviders()
                                                     : QList<KesActionProviderPtr>();
    };
    auto didInstall = [](const QStringList &identifiers) {
        XVLogInfo(QStringLiteral("Updated extensions: %@"), identifiers.join(QStringLiteral(", ")));
    };
    m_services.extensionUpdater =
        std::make_shared<KesExtensionUpdater>(installer, std::move(providers), std::move(didInstall));
}

// First launch phase, run as one guarded body whose order follows what each part needs. The script
// hooks come before anything that runs scripts, the store before the registries that read it, the
// registries before the coordinator, and the coordinator before extensions load. When moving a
// step, check both what it reads and which later step takes its result: many are handed over as
// plain pointers, and a part made too late arrives as null.
void KesAppDelegate::applicationWillFinishLaunching()
{
    guarded(*this, [this] {
        step(QStringLiteral("migratePrefs"));
        migratePrefs();
        step(QStringLiteral("installExtensionConfigLoader"));
        installExtensionConfigLoader();
        step(QStringLiteral("installScriptObjects"));
        KesEventScriptObjects::install();
        KesMethodsWrapper::setShareHandler(&KesShareItemsWithService);
        KesInstallScriptRunnerClient();
        // This form of shared_ptr points at the delegate but shares the count of the m_self cell.
        // Releasing it therefore never deletes the delegate, and a weak pointer made from it
        // expires once that cell has no owner left.
        KesMethodsWrapper::setDelegate(std::shared_ptr<KesMethodsDelegate>(m_self, this));
        // A sign-in stores its secret as the option "authsecret"; scripts get it until it expires.
        KesMethodsWrapper::setAuthSecretReader([](const QString &storedValue) {
            return KesAuthSecret::usableSecretOfStoredValue(storedValue, QDateTime::currentDateTimeUtc());
        });
        KesPerformingDelegate::setShared(
            std::make_shared<KesAppPerformingDelegate>(m_self, m_services.alerts, m_services.activate));
        step(QStringLiteral("coreDataManager"));
        createCoreDataManager();
        step(QStringLiteral("syncLog"));
        m_syncLog = std::make_unique<KesSyncLog>(m_coreDataManager);
        m_syncLog->start();
        // The mirror reports its set-up while the store opens: the sync log listens first. Opening it
        // here keeps a broken store fatal at start rather than at the first use.
        m_coreDataManager->managedObjectContext();
        // What the user and other programs first look for comes before the slower loading of the
        // actions: the tray icon, and the local server with its health route. The dock request goes out
        // at once rather than with the first turn of the event loop. Requests that reach the server
        // meanwhile are answered on the first turn after this method, ahead of did-finish.
        if (m_services.makeStatusItem) {
            step(QStringLiteral("createStatusItem"));
            createStatusItem();
            // Only a GUI application has a window system to flush the icon to. Under a plain
            // QCoreApplication the cast gives null and the call is skipped.
            if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                QGuiApplication::sync();
        }
        step(QStringLiteral("appStartTime"));
        m_appStartTime = QDateTime::currentDateTimeUtc();
        step(QStringLiteral("startHttpServer"));
        m_httpServer = KesHttpServerLauncher::startHttpServer(m_services.firstPort, m_services.portCount);
        // A null server does not stop the launch. The program goes on without the health, icon and
        // configuration routes, and later uses of m_httpServer have to allow for null.
        if (m_httpServer) {
            step(QStringLiteral("registerHealthRoute"));
            m_httpServer->registerHandler(QStringLiteral("health"), false,
                                          std::make_shared<KesHealthRoute>(m_appStartTime));
            step(QStringLiteral("registerIconRoute"));
            KesIconServer::registerWithServer(*m_httpServer);
            // Read once, here: switching EnableTestServer on while the program runs does not add
            // the route before the next start.
            if (XVDefaults::defaults().boolForKey(QStringLiteral("EnableTestServer"))) {
                step(QStringLiteral("registerConfigRoute"));
                KesExtensionConfigServer::registerWithServer(
                    *m_httpServer, m_services.runtimeDirectory.isEmpty()
                                       ? KesSingleInstance::defaultRuntimeDirectory()
                                       : m_services.runtimeDirectory);
            }
        }
        // The coordinator serves its callbacks on the route "callback", so it comes after the server.
        step(QStringLiteral("authCoordinator"));
        // The server goes in before the shared coordinator is asked for, so that an instance made
        // by the next call already finds it. It may be null.
        KesAuthCoordinator::setHttpServer(m_httpServer);
        KesAuthCoordinator::sharedInstance();
        step(QStringLiteral("layoutStore"));
        m_layoutStore = std::make_shared<KesLayoutStore>(m_coreDataManager);
        step(QStringLiteral("builtinsRegistry"));
        // Comes before both registries and before the extensions load, because actions declared in
        // a configuration need the kind makers that this call installs.
        installExtensionServices();
        m_builtinsRegistry = std::make_shared<KesBuiltinsRegistry>();
        step(QStringLiteral("extensionsRegistry"));
        m_extensionsRegistry = std::make_shared<KesExtensionsRegistry>(m_coreDataManager);
        m_extensionsRegistry->setDelegate(m_installResults);
        m_extensionsRegistry->setConfirmationRequest(
            [weakSelf = std::weak_ptr<KesAppDelegate *>(m_self)](const QString &identifier) {
                if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock())
                    (*self)->askToConfirmSyncedExtension(identifier);
            });
        // Stays null when an installer was passed in with the services, and then no updater is
        // made either. An updater that was passed in is kept in both cases.
        std::shared_ptr<KesExtensionsInstaller> installer;
        if (m_programInstaller) {
            step(QStringLiteral("extensionsInstaller"));
            installer = std::make_shared<KesExtensionsInstaller>(m_extensionsRegistry);
            installer->setDelegate(m_programInstaller);
            m_programInstaller->setInstaller(installer);
        } else {
            hook(QStringLiteral("extensionsInstaller"));
        }
        if (installer && !m_services.extensionUpdater) {
            step(QStringLiteral("extensionUpdater"));
            makeExtensionUpdater(installer);
        } else {
            hook(QStringLiteral("extensionUpdater"));
        }
        step(QStringLiteral("actionsCoordinator"));
        // The program's registries, built-in first, unless a test brought its own.
        QList<KesActionProviderRegistryPtr> registries = m_services.providerRegistries;
        if (registries.isEmpty())
            registries = {m_builtinsRegistry, m_extensionsRegistry};
        m_actionsCoordinator = std::make_shared<KesActionsCoordinator>(m_layoutStore, registries);
        step(QStringLiteral("layoutMigrator"));
        // The two default providers are taken by position, built-ins at 0 and extensions at 1, so
        // the order of the list above must hold. QList::value() gives a null pointer for a missing
        // index, which lets a shorter list through without an out-of-range access.
        m_layoutMigrator = std::make_shared<KesLayoutMigrator>(
            m_layoutStore, m_services.layoutProviders ? m_services.layoutProviders
                                                      : std::make_shared<const KesRegistryLayoutProviders>(
                                                            registries.value(0), registries.value(1)));
        step(QStringLiteral("loadInstalledExtensions"));
        // Once the migration is on record, a start only reads the rows in the store. The other
        // branch writes the record whenever both calls return, also when they found nothing to
        // convert, so an ordinary store passes through it once.
        if (m_coreDataManager->hasRecordedLegacyMigration()) {
            m_extensionsRegistry->loadInstalledExtensionsFromStore();
        } else {
            // The first layout sees the converted extensions, so they load first; recorded only once
            // both ran, so a start that ends between them converts again.
            m_extensionsRegistry->loadExtensionsMigratingIfNeeded();
            m_layoutMigrator->migrateLegacyActionLayoutIfNeeded();
            m_coreDataManager->recordLegacyMigration();
        }
        step(QStringLiteral("scheduleGarbageCollection"));
        // What start-up left behind goes back to the system once its work is done, and again with the
        // late collection (KesJSMemory).
        for (const double delay : {kIdleMemoryReleaseDelaySeconds, kGarbageCollectionDelaySeconds})
            XVDispatchMainAfter(
                [weakSelf = std::weak_ptr<KesAppDelegate *>(m_self)] {
                    // The release uses no member of the delegate; the test only keeps it from
                    // running after the delegate has gone.
                    if (!weakSelf.expired())
                        KesJSMemory::releaseIdleMemory();
                },
                delay);
        step(QStringLiteral("enableICloudSyncByDefaultForNewUser"));
        // The state object reaches the sync log, the registry and the settings window through
        // lambdas that look the member up at each call. m_prefs does not exist yet at this point
        // and the others can be null, so each lambda tests its member first and otherwise answers
        // empty or false, or does nothing.
        m_iCloudSync = std::make_unique<KesICloudSyncState>(KesICloudSyncState::Services{
            m_coreDataManager, m_services.requestICloudAccountStatus,
            [this] { return m_syncLog ? m_syncLog->currentSyncErrorMessage() : QString(); },
            [this] {
                if (m_syncLog)
                    m_syncLog->resetSyncHealth();
            },
            [this] { return m_extensionsRegistry && m_extensionsRegistry->hasInstalledExtensions(); },
            [this] {
                if (m_extensionsRegistry)
                    m_extensionsRegistry->reloadInstalledExtensions();
            },
            [this] {
                if (m_prefs)
                    m_prefs->reloadActionsFromLayout();
            },
            nullptr});
        // Runs after the extensions have loaded, because one of the questions the state object can
        // ask is whether any are installed. Asked before loading, the registry could not yet
        // answer for what the store holds.
        m_iCloudSync->enableICloudSyncByDefaultForNewUserIfNeeded();
        step(QStringLiteral("syncUpdateCoordinator"));
        m_syncCoordinator = std::make_unique<KesSyncUpdateCoordinator>(
            m_coreDataManager, [weakSelf = std::weak_ptr<KesAppDelegate *>(m_self)] {
                if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock())
                    (*self)->handleSyncUpdate();
            });
        m_syncCoordinator->start();
        step(QStringLiteral("registerForCloudKitNotifications"));
        m_iCloudSync->refreshICloudAccountStatus();
        m_iCloudSync->registerForCloudKitRemoteNotificationsIfSyncEnabled();
        step(QStringLiteral("scheduleExtensionUpdateChecks"));
        // Takes the updater as it stands now: the one made above, one passed in, or null. The
        // extensionUpdater step must therefore stay ahead of this one.
        m_updateScheduler = std::make_unique<KesExtensionUpdateScheduler>(m_services.extensionUpdater,
                                                                          m_services.wakeNotifier);
        m_updateScheduler->scheduleExtensionUpdateChecks();
        if (m_services.makeUpdatesController) {
            step(QStringLiteral("updatesController"));
            m_updatesController = m_services.makeUpdatesController();
        } else {
            hook(QStringLiteral("updatesController"));
        }
        step(QStringLiteral("installURLEventHandler"));
        // Left until the end of this phase, when the installer, the registries and the layout that
        // an opened URL may need are in place.
        if (m_services.installURLEventHandler)
            m_services.installURLEventHandler();
        // A status-bar program on this desktop shows no application menu bar: the main menu's items are
        // the settings window's own actions, made with the window.
    });
}

// Both properties are set before the first managedObjectContext() call in
// applicationWillFinishLaunching() opens the store. The sync switch is the value stored at this
// moment; the step that turns sync on for new users runs later, with the store already open, and
// goes through m_iCloudSync.
void KesAppDelegate::createCoreDataManager()
{
    m_coreDataManager = std::make_shared<KesCoreDataManager>(kModelName);
    m_coreDataManager->setCloudKitContainerIdentifier(kCloudKitContainerIdentifier);
    m_coreDataManager->setICloudSyncEnabled(XVDefaults::defaults().boolForKey(kEnableICloudSyncKey));
}

// Second launch phase: builds the path from a click to the popup on the coordinator and installer
// of the first phase. The detector is made early but is switched on by the delayed KesEnabled
// observation at the end, when display, menu builder and pipeline are ready to take its events.
void KesAppDelegate::applicationDidFinishLaunching()
{
    guarded(*this, [this] {
        step(QStringLiteral("openURLHandler"));
        XVSetOpenURLHandler([](const QUrl &url) { KesBrowserHelper::openUrl(url); });
        warmUpHelpers();
        if (m_services.spinnerWindow) {
            step(QStringLiteral("spinnerWindow"));
            // A click on the feedback window stops the action it shows.
            m_services.spinnerWindow->setClickHandler([weakSelf = std::weak_ptr<KesAppDelegate *>(m_self)] {
                if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock())
                    (*self)->m_spinner->spinnerWindowWasClicked();
            });
        } else {
            hook(QStringLiteral("spinnerWindow"));
        }
        hook(QStringLiteral("appearancePreview"));
        step(QStringLiteral("windowReady"));
        // At most one of these branches runs, in order of precedence: an open request that waited
        // for this moment, then the restart after an update, then the first run or missing
        // accessibility. So a waiting request keeps the settings window from opening over it, and
        // the update flag is removed only when its own branch is taken.
        if (const std::function<void()> block = m_openRequests->takeDelayBlockAtWindowReady()) {
            step(QStringLiteral("runDelayBlock"));
            block();
        } else if (XVDefaults::defaults().boolForKey(QStringLiteral("DidRestartToUpdate"))) {
            // Removed before the window is shown, so the App pane opens for this one start even if
            // showing it fails.
            XVDefaults::defaults().removeObjectForKey(QStringLiteral("DidRestartToUpdate"));
            step(QStringLiteral("showPrefs:App"));
            showPrefsWithPane(QStringLiteral("App"));
        } else if (HVAppInfo::firstRun() || !isAxEnabled()) {
            // Shown through makePrefs, which the settings window supplies once it exists.
            step(QStringLiteral("showPrefs:General"));
            showPrefsWithPane(QStringLiteral("General"));
        }
        step(QStringLiteral("doFastHousekeeping"));
        // Run once directly so that the accessibility, login and clipboard states are read now and
        // not at the first user activity; the monitor made next repeats it.
        doFastHousekeeping();
        step(QStringLiteral("activityMonitor"));
        // The monitor lives as long as the delegate; its block checks the delegate is still there.
        m_activityMonitor = XVUniversalMonitor::housekeepingMonitorWithBlock(
            [weakSelf = std::weak_ptr<KesAppDelegate *>(m_self)] {
                if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock())
                    (*self)->doFastHousekeeping();
            });
        step(QStringLiteral("clickDetector"));
        if (m_services.makeClickDetector) {
            m_clickDetector = m_services.makeClickDetector();
            m_clickDetectorCallbacks = std::make_shared<KesClickDetectorCallbacks>();
            // Mouse activity is not a selection while an action works in the background, over the popup,
            // or over the feedback window while it shows (a click there stops the action).
            m_clickDetectorCallbacks->suppressMouseEvent = [this] {
                if (servicesWorkingInBackground())
                    return true;
                if (m_services.suppressMouseEvent && m_services.suppressMouseEvent())
                    return true;
                return m_services.spinnerWindow && m_services.spinnerWindow->containsPointer();
            };
            // The pipeline is made after the detector: both blocks look it up when they run.
            m_clickDetectorCallbacks->didDetectEvent = [this](const std::shared_ptr<KesEvent> &event) {
                // The hook takes the event in place of the pipeline, not in addition to it. With
                // neither present the event is dropped.
                if (m_services.processEvent)
                    m_services.processEvent(event);
                else if (m_services.eventPipeline)
                    m_services.eventPipeline->processEvent(event);
            };
            m_clickDetectorCallbacks->didContinueSequence = [this] {
                if (m_services.eventPipeline)
                    m_services.eventPipeline->abandonCurrentEvent();
            };
            // Attached after its three blocks are filled in: calling an empty std::function
            // throws, so an event must not arrive before that.
            m_clickDetector->setDelegate(m_clickDetectorCallbacks);
            // Activated by the KesEnabled observation below.
        }
        if (m_services.makeDisplay) {
            step(QStringLiteral("display"));
            // From here on the hooks set by useDisplayServices() reach a real popup; up to this
            // line they answered for a null one.
            m_display = m_services.makeDisplay();
        } else {
            hook(QStringLiteral("display"));
        }
        // The transformer needs the installer that the first phase attached to the wrapper. With
        // an installer passed in through the services there is no wrapper, and m_menuTransformers
        // stays empty.
        if (m_programInstaller && m_programInstaller->installer()) {
            step(QStringLiteral("menuTransformers"));
            const auto inception =
                std::make_shared<KesInceptionMenuTransformer>(m_programInstaller->installer());
            // Its questions are asked with a completion, like every other install's.
            inception->setInstallBlock(
                [weakInstaller = std::weak_ptr<KesProgramExtensionsInstaller>(m_programInstaller)](
                    const KesPackageListingPtr &package, const KesPackageInstallContextPtr &context) {
                    if (const auto installer = weakInstaller.lock())
                        installer->installExtensionFromPackage(package, context);
                });
            m_menuTransformers = {inception};
        } else {
            hook(QStringLiteral("menuTransformers"));
        }
        step(QStringLiteral("menuBuilder"));
        // The builder needs the coordinator of the first phase, and makeEventPipeline needs both
        // the builder and the transformers, so this order is fixed. A pipeline passed in with the
        // services is used as it is and is not given either of them here.
        m_menuBuilder = std::make_shared<KesMenuBuilder>(m_actionsCoordinator);
        if (!m_services.eventPipeline && m_services.makeEventPipeline)
            m_services.eventPipeline = m_services.makeEventPipeline(m_menuBuilder, m_menuTransformers);
        if (m_services.eventPipeline) {
            step(QStringLiteral("eventPipeline"));
            warmMenuProviders();
        } else {
            hook(QStringLiteral("eventPipeline"));
        }
        if (m_services.hotKey) {
            step(QStringLiteral("summonShortcut"));
            // The shortcut calls appear(), as the scripting command does, and so meets the same
            // test for an action at work in the background.
            m_summonShortcut = std::make_unique<KesSummonShortcut>(
                m_services.hotKey,
                KesSummonShortcut::Callbacks{[this] { appear(); },
                                             [this](const QString &message, const QString &informative) {
                                                 if (m_services.alerts)
                                                     m_services.alerts->showAlert(message, informative);
                                             }});
            m_summonShortcut->registerShortcut();
        }
        if (m_services.scriptingEndpoint) {
            step(QStringLiteral("scriptingCommands"));
            registerScriptingCommands();
        }
        const std::weak_ptr<KesAppDelegate *> weakSelf = m_self;
        XVDispatchMainAfter(
            [weakSelf] {
                if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock()) {
                    KesAppDelegate *delegate = *self;
                    delegate->step(QStringLiteral("observeKesEnabled"));
                    delegate->m_observingEnabled = true;
                    // OptionInitial asks for a delivery of the current value without waiting for a
                    // change. That first delivery is what turns the click detector on at start and
                    // makes the value known to observeValueForKeyPath().
                    observePrefsKey(delegate, kEnabledKey, XVKeyValueObserver::OptionInitial);
                    // The popup warm-up queued below adds its step after this line is written, so
                    // it does not appear in the logged list.
                    XVLogInfo(QStringLiteral("Start-up steps: %@"),
                              delegate->m_trace.join(QStringLiteral(", ")));
                    // After the tray and the server, on a turn of its own: what the first bar would
                    // otherwise do once while the user waits.
                    XVDispatchMainAsync([weakSelf] {
                        if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock())
                            (*self)->warmUpFirstPopup();
                    });
                }
            },
            EnabledObservationDelaySeconds);
    });
}

// Success is judged by the returned edit and not by the error: a null edit leaves ok false and the
// item identifier empty. Before the coordinator exists the call fails with an error of its own, so
// an install that finishes very early is told why its action has no place in the layout.
KesLayoutEnsureResult KesAppDelegate::ensureActionLayoutItem(const QString &providerIdentifier)
{
    KesLayoutEnsureResult result;
    if (!m_actionsCoordinator) {
        result.error = KesMakeError(nullptr, QStringLiteral("There is no action layout yet"));
        return result;
    }
    KesErrorPtr error;
    const KesLayoutEditResultPtr edit = m_actionsCoordinator->ensureActionLayoutItemForProviderIdentifier(
        providerIdentifier, &result.created, &error);
    result.ok = edit != nullptr;
    result.createdItemIdentifier = edit ? edit->createdItemIdentifier() : QString();
    result.error = error;
    return result;
}

std::shared_ptr<KesClickDetectorDelegate> KesAppDelegate::clickDetectorDelegate() const
{
    return m_clickDetectorCallbacks;
}

// The calls that ask for a shared object, queue or cursor drop the result on purpose. They are
// made so that whatever the first call has to set up is done now, on the main thread, and not
// while the first selection or key press waits.
void KesAppDelegate::warmUpHelpers()
{
    hook(QStringLiteral("initBrowserHelper"));
    step(QStringLiteral("initPasteboardHelper"));
    pasteboardHelper()->queue();
    step(QStringLiteral("warmUpSpellChecker"));
    KesSpelling::warmUpSpellChecker();
    // Read here, on the main thread, so the first key press finds the layout's converter ready, and again
    // after every keymap or layout change, so a press never finds the layout of before.
    step(QStringLiteral("refreshKeyConverter"));
    XVKeyConverter::followLayoutChanges();
    step(QStringLiteral("currentCursorInfo"));
    KesCursorInfo::currentCursorInfo();
    step(QStringLiteral("sharedMacros"));
    KesMacros::sharedInstance();
    step(QStringLiteral("sharedPolicy"));
    KesPolicy::sharedInstance();
    step(QStringLiteral("sharedAppObserver"));
    KesAppObserver::sharedInstance();
}

void KesAppDelegate::warmUpFirstPopup()
{
    // Without a display there is no bar to show, and loading the font would be wasted work.
    if (!m_display)
        return;
    step(QStringLiteral("warmUpFirstPopup"));
    // The bar's first buttons load the button font (a font-configuration match and the face) and
    // render its glyphs; done here into an image, the first bar finds them in the caches.
    const QFont font =
        KesPopupWindowButton::textAttributesWithForegroundColor(KesPopupConfig::foregroundColor()).font;
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789");
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(0, 12), sample);
    painter.end();
    // Measures the same text through the button's own sizing, with no icon; the size is thrown
    // away, since only the work done on the way counts.
    KesPopupWindowButton::sizeForIcon(nullptr, sample);
}

// A helper passed in with the services replaces the shared one. Both the warm-up and the
// housekeeping poll ask here, so they work on the same object.
const std::shared_ptr<KesPasteboardHelper> &KesAppDelegate::pasteboardHelper() const
{
    return m_services.pasteboardHelper ? m_services.pasteboardHelper : KesPasteboardHelper::sharedInstance();
}

// Runs at start-up, on the monitor's calls and after a script has copied, so it must stay quick
// and bear repetition. Refreshing the access helper is also what brings a change of the
// accessibility permission to observeValueForKeyPath(), which this object joined as an observer in
// its constructor.
void KesAppDelegate::doFastHousekeeping()
{
    if (m_services.accessHelper)
        m_services.accessHelper->refreshState();
    if (m_services.startAtLogin)
        m_services.startAtLogin->refreshState();
    pasteboardHelper()->poll();
    KesAppObserver::sharedInstance().poll();
}

// The flag lets the body run once, so opening the debug console again keeps the same controller
// and window. Logging starts before the sink is fetched and given to the console.
void KesAppDelegate::startLogging()
{
    if (m_loggingStarted)
        return;
    m_loggingStarted = true;
    KesLogger::startLogging();
    m_console = std::make_unique<XVConsoleController>();
    m_console->setLogger(KesLogger::sink());
}

// fatalError() can call this with start-up half done, so m_httpServer may still be null. Two null
// servers also compare equal below, and setting null once more changes nothing.
void KesAppDelegate::applicationWillTerminate()
{
    if (m_httpServer)
        m_httpServer->stop();
    // The coordinator outlives the delegate; it must not keep the server that ends with it.
    if (KesAuthCoordinator::httpServer() == m_httpServer)
        KesAuthCoordinator::setHttpServer(nullptr);
    handOffClipboard();
}

void KesAppDelegate::handOffClipboard()
{
    // After a restore the user's clipboard is the program's own, and it would vanish with the program.
    if (m_clipboardHandedOff || !m_services.handOffClipboardAtQuit)
        return;
    // Set before the attempts, so a second termination call does not wait again. Quitting makes at
    // most one attempt with the manager and one with the keeper, each with the same time-out; when
    // both fail the program goes on ending without a log line.
    m_clipboardHandedOff = true;
    const std::shared_ptr<platform::Pasteboard> pasteboard = platform::Pasteboard::shared();
    if (pasteboard->handOffToClipboardManager(ClipboardHandOffTimeout))
        XVLogInfo(QStringLiteral("The clipboard manager took the clipboard"));
    // Without a manager the helper program keeps serving the clipboard until another program takes it.
    else if (pasteboard->handOffToKeeper(KesMonitorConnection::monitorExecutableURL().toLocalFile(),
                                         ClipboardHandOffTimeout))
        XVLogInfo(QStringLiteral("The clipboard keeper took the clipboard"));
}

// The reason is logged before the alert opens, so it is recorded even while nobody answers. After
// that come the clean-up and the exit with status 1. When no terminate hook was passed in, control
// returns to guarded(), whose launch method then ends with its remaining steps skipped.
void KesAppDelegate::fatalError(const QString &reason)
{
    XVLogError(QStringLiteral("Fatal error, exception: %@"), reason);
    // The program ends right after: the alert waits to be read.
    if (m_services.alerts)
        m_services.alerts->showModalAlert(
            QStringLiteral("Fatal Error"),
            platform::format(QStringLiteral("Unable to start Kestrix. (%@)"), reason));
    m_terminated = true;
    applicationWillTerminate();
    if (m_services.terminate)
        m_services.terminate(1);
}

void KesAppDelegate::observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &,
                                            void *)
{
    // The observed object arrives as a bare address, so the helper is converted to its
    // XVKeyValueObservable base before the two are compared; a base class can lie at another
    // address than the whole object. Both object and key must match, and a match never goes on to
    // the KesEnabled part below.
    if (m_services.accessHelper &&
        object == static_cast<const XVKeyValueObservable *>(m_services.accessHelper) &&
        keyPath == XVUniversalAccessHelper::AxEnabledKey) {
        // kesIsGo follows both ways: the status item's lines and icon, and the click detector once it
        // exists, so that switching accessibility on while running brings the bar without a restart.
        if (m_statusItem)
            m_statusItem->refreshMenu();
        if (m_clickDetector)
            m_clickDetector->setActive(kesIsGo());
        return;
    }
    // Compares the end of the path, so the key is also recognised behind a prefix, as in
    // "prefix.KesEnabled".
    if (!keyPath.endsWith(kEnabledKey))
        return;
    const bool enabled = XVDefaults::defaults().boolForKey(kEnabledKey);
    // The first delivery is the value at start, which no listener has missed.
    const bool changed = m_enabledKnown && enabled != m_kesEnabled;
    // Both members are updated only after changed has been worked out from their old values. With
    // true stored at start, the first delivery gives changed = false; a later switch to false
    // gives true, and the endpoint is told; a repeated false gives false and stays quiet.
    m_enabledKnown = true;
    m_kesEnabled = enabled;
    if (m_statusItem)
        m_statusItem->refreshAppearance();
    if (m_clickDetector)
        m_clickDetector->setActive(kesIsGo());
    if (changed && m_scriptingStarted)
        m_services.scriptingEndpoint->enabledDidChange(enabled);
}

// Opening URLs and files

void KesAppDelegate::openURLs(const QList<QUrl> &urls)
{
    m_openRequests->openURLs(urls);
}

void KesAppDelegate::handleURL(const QUrl &url)
{
    m_openRequests->handleURL(url);
}

void KesAppDelegate::openArguments(const QList<QUrl> &urls)
{
    m_openRequests->openArguments(urls);
}

// Settings window

void KesAppDelegate::showPrefs()
{
    // An empty pane leaves the window on the one it has. Without accessibility the General pane is
    // forced, the same one that start-up opens in that case.
    const bool shown = isAxEnabled() ? showPrefsWithPane(QString(), true)
                                     : showPrefsWithPane(QStringLiteral("General"), true);
    // showPrefsWithPane() tries to make the window first, so a null m_prefs here means that no
    // makePrefs was given or that it returned nothing. A pane refused by an existing window is not
    // logged.
    if (!shown && !m_prefs)
        XVLogError(QStringLiteral("Settings: there is no settings window to show"));
}

void KesAppDelegate::reopen()
{
    XVLogInfo(QStringLiteral("A later launch shows the settings"));
    showPrefs();
}

void KesAppDelegate::showSoftwareUpdate()
{
    if (showPrefsWithPane(QStringLiteral("App")) && m_prefs)
        m_prefs->showReleaseNotes();
}

bool KesAppDelegate::showPrefsWithPane(const QString &pane)
{
    return showPrefsWithPane(pane, false);
}

// Makes the window on first use and keeps it for later calls. False is returned before anything is
// shown, for a missing window as well as for a pane the window does not know; an empty pane skips
// the switch and cannot be refused.
bool KesAppDelegate::showPrefsWithPane(const QString &pane, bool allowBounce)
{
    if (!m_prefs && m_services.makePrefs)
        m_prefs = m_services.makePrefs();
    if (!m_prefs)
        return false;
    if (!pane.isEmpty() && !m_prefs->switchToPane(pane))
        return false;
    // Read before showWindow(), which can itself bring the program to the front. A hidden window
    // is centred; a visible one bounces only if the program was already active and the caller
    // allows it, which tells a user who asks for settings that they are open already. In the
    // remaining cases the window is just shown.
    const bool wasFrontmost = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!m_prefs->isWindowVisible())
        m_prefs->centerWindow();
    else if (wasFrontmost && allowBounce)
        m_prefs->bounceWindow();
    m_prefs->showWindow();
    return true;
}

// Status item

void KesAppDelegate::createStatusItem()
{
    m_statusItem = std::make_unique<KesStatusItem>(this);
}

// Writing the setting leads to observeValueForKeyPath() once the key is observed. The member is
// set here too because that observation starts only some time after launch, and until then nothing
// else would update it.
void KesAppDelegate::setKesEnabled(bool enabled)
{
    XVDefaults::defaults().setObject(enabled, kEnabledKey);
    m_kesEnabled = enabled;
}

bool KesAppDelegate::isAxEnabled() const
{
    // With no helper the answer is true, so a set-up that brings none is not sent to the General
    // pane at each start.
    return !m_services.accessHelper || m_services.accessHelper->isAxEnabled();
}

QString KesAppDelegate::denyDecisionForFrontmostApp() const
{
    return m_services.denyDecisionForFrontmostApp ? m_services.denyDecisionForFrontmostApp() : QString();
}

void KesAppDelegate::showDebugConsole()
{
    // Must come first: the first call makes m_console, which is null until then.
    startLogging();
    m_console->showWindow();
}

void KesAppDelegate::showIconPicker()
{
    if (m_services.showIconPicker)
        m_services.showIconPicker();
    else
        XVLogInfo(QStringLiteral("Icon picker: this build of Kestrix has no icon picker yet"));
}

void KesAppDelegate::showDeveloperSettings()
{
    if (m_services.showDeveloperSettings)
        m_services.showDeveloperSettings();
    else
        XVLogInfo(
            QStringLiteral("Developer settings: this build of Kestrix has no developer settings window"));
}

// Scripting commands, the summon shortcut and synthetic events

void KesAppDelegate::registerScriptingCommands()
{
    QString reason;
    // The result is kept because the destructor stops the endpoint only if it started, and
    // observeValueForKeyPath() reports changes only to a running one. A failure is logged and the
    // launch goes on without scripting.
    m_scriptingStarted = m_services.scriptingEndpoint->start(m_app, &reason);
    if (!m_scriptingStarted)
        XVLogError(QStringLiteral("Scripting commands are not available: %@"), reason);
}

void KesAppDelegate::appear()
{
    // While an action works in the background a summon is ignored, unless AllowSummonDuringAction
    // is true. popupAgain() makes no such test and leaves the keyboard mode alone.
    if (servicesWorkingInBackground() && !XVDefaults::defaults().boolForKey(kAllowSummonDuringActionKey))
        return;
    // Switched on before the event is sent, so that the popup this event opens finds the mode
    // already set.
    if (m_services.setDisplayKeyboardMode)
        m_services.setDisplayKeyboardMode(true);
    postSyntheticEvent();
}

void KesAppDelegate::popupAgain()
{
    postSyntheticEvent();
}

// The event is stored even when there is no pipeline to take it. When none can be made the member
// becomes null, so an event from an earlier summon is not left behind as if it were the current
// one.
void KesAppDelegate::postSyntheticEvent()
{
    m_nextScriptEvent = m_services.makeSyntheticEvent ? m_services.makeSyntheticEvent() : nullptr;
    if (m_nextScriptEvent && m_services.eventPipeline)
        m_services.eventPipeline->processEvent(m_nextScriptEvent);
}

// Put off to a later turn of the main queue, so the script's copying call can return first. The
// housekeeping then polls the clipboard without waiting for the next user activity.
void KesAppDelegate::methodsDidCopy()
{
    XVDispatchMainAsync([weakSelf = std::weak_ptr<KesAppDelegate *>(m_self)] {
        if (const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock())
            (*self)->doFastHousekeeping();
    });
}

void KesAppDelegate::methodsShowSettings(const KesRuntimeHostPtr &host, bool indicateError)
{
    if (!showPrefsWithPane(QStringLiteral("Actions")))
        return;
    // A true result means the window exists, but the host can still be null; the pane then opens
    // without pointing at an action.
    if (indicateError && host && m_prefs)
        m_prefs->flashActionsWithProviderIdentifier(host->identifier());
}

void KesAppDelegate::methodsPresentTransientAction(const QString &title, std::function<void()> perform)
{
    if (m_services.presentTransientAction)
        m_services.presentTransientAction(title, std::move(perform));
    else
        XVLogError(QStringLiteral("A script's text cannot be shown: there is no popup to show it in"));
}

void KesAppDelegate::methodsShowLargeText(const QString &text)
{
    if (m_services.showLargeText)
        m_services.showLargeText(text);
    else
        XVLogError(QStringLiteral("A script's text cannot be shown: there is no large-type window"));
}

// Settings services

QString KesAppDelegate::prefsAccessibilityInfoText() const
{
    return KesStatusItem::axInfoText();
}

QString KesAppDelegate::prefsAccessibilityInfoSymbol() const
{
    return KesStatusItem::axInfoSymbol();
}

QAction *KesAppDelegate::prefsDebugConsoleMenuItem(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("Debug Console"), parent);
    // The action is both the sender and the context of the connection, so the lambda goes when the
    // parent deletes the action. It uses this delegate, which therefore has to outlive the menu.
    // The three makers below follow the same pattern.
    QObject::connect(action, &QAction::triggered, action, [this] { showDebugConsole(); });
    return action;
}

QAction *KesAppDelegate::prefsDeveloperSettingsMenuItem(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("Developer Settings"), parent);
    // The item stays visible but disabled when there is no such window. This is decided once, when
    // the item is made.
    action->setEnabled(static_cast<bool>(m_services.showDeveloperSettings));
    QObject::connect(action, &QAction::triggered, action, [this] { showDeveloperSettings(); });
    return action;
}

QAction *KesAppDelegate::prefsIconPickerMenuItem(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("Icon Picker"), parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    QObject::connect(action, &QAction::triggered, action, [this] { showIconPicker(); });
    return action;
}

QAction *KesAppDelegate::prefsQuitMenuItem(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("Quit Kestrix"), parent);
    QObject::connect(action, &QAction::triggered, action, [this] { quit(); });
    return action;
}

void KesAppDelegate::askToConfirmSyncedExtensions()
{
    if (!m_services.alerts || !m_extensionsRegistry)
        return;
    // Works on the registry's list as it is after a reload, so handleSyncUpdate() calls this once
    // the new rows have been loaded.
    const auto waiting = m_extensionsRegistry->extensionsAwaitingConfirmation();
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        const std::shared_ptr<KesdPackage> row = it.value()->packageEntity();
        // Once per package and run of the program: a declined package asks again at the next start, and
        // whenever its actions are pressed in the bar.
        if (m_askedToConfirm.insert(it.key() + QLatin1Char('\n') + (row ? row->digest() : QString())).second)
            askToConfirmSyncedExtension(it.key());
    }
}

// Reached in two ways: from the sync path above, which asks once per package and run, and from the
// registry's confirmation request, which can repeat. An identifier that no longer waits for
// confirmation is ignored, so a late request for a removed or confirmed package opens nothing.
void KesAppDelegate::askToConfirmSyncedExtension(const QString &identifier)
{
    if (!m_services.alerts || !m_extensionsRegistry)
        return;
    const auto extension = m_extensionsRegistry->extensionsAwaitingConfirmation().value(identifier);
    if (!extension)
        return;
    const std::shared_ptr<KesdPackage> row = extension->packageEntity();
    const QString digest = row ? row->digest() : QString();
    // Must be built exactly as in askToConfirmSyncedExtensions(), since both use m_askedToConfirm.
    // The digest makes the contents part of the key: after "ext.a" with digest "d1" has been asked
    // about, "ext.a" with "d2" counts as new and leads to another question.
    const QString key = identifier + QLatin1Char('\n') + digest;
    // Marked here as well, so that a question raised through the registry is not raised again by
    // the next sync. This set does not hold back the present call; only the one below does.
    m_askedToConfirm.insert(key);
    // The insertion fails while the same package has a question open or waiting its turn, so
    // repeated presses do not pile up alerts. The answer removes the key again.
    if (!m_confirmationsOnScreen.insert(key).second)
        return;
    // The mirror knows which machine wrote the row, and the name that machine gives itself.
    const std::shared_ptr<platform::PersistentContainer> container =
        m_coreDataManager ? m_coreDataManager->loadedContainer() : nullptr;
    // Needs both a loaded container and a row. Otherwise the question is still asked, with an
    // empty name and machine.
    const std::optional<platform::StoreMirror::Origin> origin =
        container && row ? container->mirrorOriginOfObject(KesdPackage::entityName(), row->globalIdentifier())
                         : std::nullopt;
    const KesAlertQuestion question = KesExtensionInstallQuestion::syncedExtension(
        extension->descriptor(), origin ? origin->name : QString(), origin ? origin->machine : QString());
    // The answer can come much later, so the lambda keeps its own copies and checks that the
    // delegate still exists. The key is erased before the answer is looked at, which lets a
    // declined package be asked about again. Passing on the digest ties the confirmation to the
    // contents the question was about, even if a sync has replaced the package while the alert was
    // open.
    m_services.alerts->ask(question, [weakSelf = std::weak_ptr<KesAppDelegate *>(m_self), identifier, digest,
                                      key](bool confirmed) {
        const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock();
        if (!self)
            return;
        (*self)->m_confirmationsOnScreen.erase(key);
        if (!confirmed || !(*self)->m_extensionsRegistry)
            return;
        (*self)->m_extensionsRegistry->confirmExtension(identifier, digest);
        if ((*self)->m_prefs)
            (*self)->m_prefs->reloadActionsFromLayout();
    });
}

// The order follows the data. The layout is repaired first, then superseded packages are swept so
// that the reload does not pick them up, and questions come after the reload because that is when
// the waiting list is current. The settings window is refreshed after all of this and so shows the
// finished state.
void KesAppDelegate::handleSyncUpdate()
{
    // A horizon of 86400 s gives addMSecs(-86400000), one day before now in UTC. The 64-bit type
    // matters: in milliseconds a 32-bit number would overflow after about 24.8 days.
    const QDateTime cutoff =
        QDateTime::currentDateTimeUtc().addMSecs(-static_cast<qint64>(prefsCleanupHorizonSeconds() * 1000));
    if (m_layoutStore)
        KesLayoutRepairs(m_layoutStore).repairLayoutWithCutoff(cutoff);
    if (m_extensionsRegistry) {
        m_extensionsRegistry->sweepSupersededPackagesBefore(cutoff);
        m_extensionsRegistry->reloadInstalledExtensions();
        askToConfirmSyncedExtensions();
    }
    // Undo steps recorded against the layout before the import would apply to rows that changed.
    if (m_prefs)
        m_prefs->refreshActionsAfterRemoteImport();
    // Diagnosis of sync between machines: the menu a selection would get now, in the log. A builder of
    // its own, patient with the built-ins' first answers, so that the popup's builds are not touched.
    if (m_actionsCoordinator && XVDefaults::defaults().boolForKey(QStringLiteral("LogMenuAfterSync"))) {
        // Made when first needed and then kept: the menu is delivered through a callback, possibly
        // after this method has returned, so the builder must not be a local object.
        if (!m_syncMenuDumpBuilder) {
            m_syncMenuDumpBuilder = std::make_shared<KesMenuBuilder>(m_actionsCoordinator);
            m_syncMenuDumpBuilder->setBuildTimeoutSeconds(60);
        }
        m_syncMenuDumpBuilder->buildMenuForEvent(
            KesEvent::mockEventWithSelectedText(QStringLiteral("sync"), QString()),
            [](const KesResolvedMenuNodeList &nodes) {
                XVLogInfo(QStringLiteral("[sync] Menu after the update:\n%@"),
                          KesMenuDump::textForResolvedMenuNodes(nodes));
            });
    }
}

void KesAppDelegate::warmMenuProviders()
{
    if (!m_actionsCoordinator)
        return;
    // A menu built once for a stand-in selection, a moment after start-up: the providers' first answers
    // (their scripts' first runs) are paid here, not by the first selection. A builder of its own, so that
    // a real selection meanwhile is never superseded by it; it goes when its menu is built.
    const std::weak_ptr<KesAppDelegate *> weakSelf = m_self;
    XVDispatchMainAfter(
        [weakSelf] {
            const std::shared_ptr<KesAppDelegate *> self = weakSelf.lock();
            // Tested again because the delay leaves time for the delegate to go; the check above
            // was made at start-up.
            if (!self || !(*self)->m_actionsCoordinator)
                return;
            KesAppDelegate *delegate = *self;
            // A member and not a local, because the build may finish after this block has ended,
            // and the builder has to exist until then.
            delegate->m_warmMenuBuilder = std::make_shared<KesMenuBuilder>(delegate->m_actionsCoordinator);
            delegate->m_warmMenuBuilder->buildMenuForEvent(
                KesEvent::mockEventWithSelectedText(QStringLiteral("warm"), QString()),
                [weakSelf](const KesResolvedMenuNodeList &) {
                    // Not from within the builder's own call.
                    XVDispatchMainAsync([weakSelf] {
                        if (const std::shared_ptr<KesAppDelegate *> owner = weakSelf.lock())
                            (*owner)->m_warmMenuBuilder.reset();
                    });
                });
        },
        kWarmMenuDelaySeconds);
}

double KesAppDelegate::prefsCleanupHorizonSeconds() const
{
    const double stored = XVDefaults::defaults().doubleForKey(kCleanupHorizonKey);
    // Zero and negative values fall back to the default. A stored -60 would otherwise put the
    // cutoff one minute into the future, where even the newest rows would count as old.
    return stored > 0 ? stored : KesTweakDefaultCleanupHorizon();
}

std::shared_ptr<const KesLayoutSnapshot> KesAppDelegate::prefsLayoutSnapshot() const
{
    // An empty snapshot and not null, so a settings window opened before the coordinator exists
    // sees a layout without items.
    if (!m_actionsCoordinator)
        return std::make_shared<const KesLayoutSnapshot>(QList<KesLayoutSnapshotItemPtr>());
    return m_actionsCoordinator->layoutSnapshot();
}

QList<KesActionProviderPtr> KesAppDelegate::prefsActionProviders() const
{
    return m_actionsCoordinator ? m_actionsCoordinator->allProviders() : QList<KesActionProviderPtr>();
}

KesActionProviderPtr KesAppDelegate::prefsActionProviderWithIdentifier(const QString &identifier) const
{
    // Null stands both for an unknown identifier and for a coordinator that is not there yet, so
    // callers have to test the result.
    return m_actionsCoordinator ? m_actionsCoordinator->providerWithIdentifier(identifier) : nullptr;
}

KesLayoutEditResultPtr KesAppDelegate::prefsApplyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                            KesErrorPtr *error)
{
    if (!m_actionsCoordinator) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("There is no action layout yet")));
        return nullptr;
    }
    // Worked out afresh for each edit, from the same horizon as in handleSyncUpdate(). Keep the
    // two alike, so that edits and sync repairs agree on which rows are old.
    const QDateTime cutoff =
        QDateTime::currentDateTimeUtc().addMSecs(-static_cast<qint64>(prefsCleanupHorizonSeconds() * 1000));
    return m_actionsCoordinator->applyLayoutEdit(edit, cutoff, error);
}

KesResolvedActionItemPtr
KesAppDelegate::prefsResolvedActionItemWithLayoutItemIdentifier(const QString &identifier) const
{
    return m_actionsCoordinator ? m_actionsCoordinator->resolvedActionItemWithLayoutItemIdentifier(identifier)
                                : nullptr;
}

// The clean-up comes first, because the program may not return from terminate(): the server is
// stopped and the clipboard handed off while it still runs. Status 0 marks a wanted end, against 1
// from fatalError().
void KesAppDelegate::quit()
{
    applicationWillTerminate();
    if (m_services.terminate)
        m_services.terminate(0);
}
