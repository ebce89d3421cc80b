#pragma once

// The application delegate: start-up, the long-lived objects, housekeeping, the open-request router, the
// settings window and shutdown. The order of start-up lives in initialize(),
// applicationWillFinishLaunching() and applicationDidFinishLaunching() alone; each step appends its name
// to the trace, so tests compare the order. A step whose object is not built yet keeps its place as a
// hook (its name followed by " (hook)"), which the subsystem that brings the object fills.

#include "Kes/extensions/KesBuiltinsRegistry.h"
#include "Kes/extensions/KesExtensionsRegistry.h"
#include "Kes/actions/KesMenuBuilder.h"
#include "Kes/actions/KesMenuTransformer.h"
#include "Kes/actions/provider/KesActionProviderRegistry.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/layout/KesLayoutMigrator.h"
#include "Kes/layout/KesLayoutProviders.h"
#include "Kes/layout/KesLayoutStore.h"
#include "Kes/layout/KesSyncLog.h"
#include "Kes/layout/KesSyncUpdateCoordinator.h"
#include "Kes/runtime/api/KesMethodsDelegate.h"
#include "Kes/shell/core/KesCoreDataManager.h"
#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesApp.h"
#include "Kes/shell/KesAuthCallbackHandling.h"
#include "Kes/capture/KesEventProcessing.h"
#include "Kes/shell/KesExtensionUpdateScheduler.h"
#include "Kes/extensions/KesExtensionUpdating.h"
#include "Kes/shell/KesExtensionsInstalling.h"
#include "Kes/shell/KesICloudSyncState.h"
#include "Kes/shell/KesInstallResults.h"
#include "Kes/shell/KesOpenRequestRouter.h"
#include "Kes/shell/KesPrefsPresenting.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/KesSpinnerControl.h"
#include "Kes/shell/KesSpinnerWindowing.h"
#include "Kes/shell/KesStatusItem.h"
#include "Kes/shell/KesStatusItemDelegate.h"
#include "Kes/shell/KesStatusItemDropHandler.h"
#include "Kes/shell/KesSummonShortcut.h"
#include "XVKit/XVKeyValueObserver.h"
#include "XVKit/XVStartAtLogin.h"
#include "XVKit/XVUniversalAccessHelper.h"
#include "XVKit/XVUniversalMonitor.h"

#include "Platform/hotkey/GlobalHotKey.h"
#include "Platform/power/WakeNotifier.h"
#include "Platform/scripting/ScriptingEndpoint.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <optional>
#include <utility>

class KesPasteboardHelper;
class KesClickDetector;
class KesClickDetectorCallbacks;
class KesClickDetectorDelegate;
class KesEvent;
class KesProgramExtensionServices;
class KesProgramExtensionsInstaller;
class KesExtensionsInstaller;
class KesDisplay;
class XVConsoleController;

class KesAppDelegate : public KesStatusItemDelegate,
                       public KesPrefsServices,
                       public XVKeyValueObserver,
                       public KesMethodsDelegate {
public:
    /// How long after the end of launch the KesEnabled observation starts.
    static constexpr double EnabledObservationDelaySeconds = 0.05;
    /// When, after the event pipeline is made, a stand-in menu warms the providers.
    static constexpr double kWarmMenuDelaySeconds = 1.0;
    /// How long quitting waits for the clipboard manager to take the clipboard the program owns.
    static constexpr std::chrono::milliseconds ClipboardHandOffTimeout{2000};

    /// The other subsystems the delegate calls, each through the interface its real class implements;
    /// a missing one leaves its step out.
    struct Services {
        std::shared_ptr<KesAlerts> alerts;
        std::shared_ptr<KesExtensionsInstalling> installer;
        std::shared_ptr<KesAuthCallbackHandling> authCoordinator;
        /// Makes the settings window controller on first use.
        std::function<std::shared_ptr<KesPrefsPresenting>()> makePrefs;
        /// The trust source (the shared XVUniversalAccessHelper in the program); without one the program
        /// assumes accessibility is available.
        XVUniversalAccessHelper *accessHelper = nullptr;
        /// The login item that housekeeping refreshes (the shared XVStartAtLogin in the program).
        XVStartAtLogin *startAtLogin = nullptr;
        /// The clipboard helper that housekeeping polls (the shared one when empty).
        std::shared_ptr<KesPasteboardHelper> pasteboardHelper;
        /// Why the popup cannot appear in the frontmost application (frontmostDenyDecision() in the
        /// program).
        std::function<QString()> denyDecisionForFrontmostApp;
        std::function<bool(const QString &)> isCandidateSnippetText;
        /// Installs the handler through which URLs and files from other launches arrive.
        std::function<void()> installURLEventHandler;
        /// The event pipeline; synthetic events are dropped without one. Made by makeEventPipeline at its
        /// place in the start-up, with the menu builder and the menu transformers made just before, when
        /// not given.
        std::shared_ptr<KesEventProcessing> eventPipeline;
        std::function<std::shared_ptr<KesEventProcessing>(const std::shared_ptr<KesMenuBuilder> &,
                                                          const QList<KesMenuTransformerPtr> &)>
            makeEventPipeline;
        /// Makes the synthetic event of the summon shortcut and the "appear" command.
        std::function<KesEventPtr()> makeSyntheticEvent;
        /// Makes the popup's display at its place in the start-up (main() makes it over the popup
        /// controller). With it, the display answers the keyboard mode, the pressed button's frame, the
        /// button height, the mouse suppression and the transient action below, unless they are given.
        std::function<std::shared_ptr<KesDisplay>()> makeDisplay;
        /// The display's keyboard mode for the next popup.
        std::function<void(bool)> setDisplayKeyboardMode;
        /// The display's frame of the popup button pressed last, and the popup's button height.
        std::function<QRectF()> lastClickedButtonFrame;
        std::function<double()> buttonHeight;
        /// The feedback window (KesProgramSpinnerWindow in the program); its clicks stop the running
        /// action from the "spinnerWindow" start-up step on.
        std::shared_ptr<KesSpinnerWindowing> spinnerWindow;
        std::function<void()> showIconPicker;
        /// Shows the developer settings window, made on first use; none leaves the menu item disabled.
        std::function<void()> showDeveloperSettings;
        std::shared_ptr<KesExtensionUpdating> extensionUpdater;
        /// The action provider registries the coordinator consults, built-in first; empty: the
        /// program's own built-in and installed-extension registries.
        QList<KesActionProviderRegistryPtr> providerRegistries;
        /// The providers the first layout is made from (built-in ones first); none: the registries'.
        std::shared_ptr<const KesLayoutProviders> layoutProviders;
        /// Puts an installed extension's action into the layout; empty: the delegate's own
        /// ensureActionLayoutItem, through its actions coordinator.
        std::function<KesLayoutEnsureResult(const QString &)> ensureActionLayoutItem;
        std::function<void(const QString &soundName)> playSound;
        std::function<void()> activate;
        /// The store mirror's account status; none while there is no mirror.
        std::function<void(std::function<void(int)>)> requestICloudAccountStatus;
        /// Wakes for the update checks, the summon hot key and the scripting endpoint (the shared ones in
        /// the program); a missing one leaves its part out.
        std::shared_ptr<platform::WakeNotifier> wakeNotifier;
        std::shared_ptr<platform::GlobalHotKey> hotKey;
        std::shared_ptr<platform::ScriptingEndpoint> scriptingEndpoint;
        /// Hands the clipboard the program owns to the clipboard manager at quit.
        bool handOffClipboardAtQuit = true;
        /// Ends the program (after applicationWillTerminate()).
        std::function<void(int exitStatus)> terminate;
        bool makeStatusItem = true;
        /// Makes the click detector (empty: no selection capture, as in tests); main() makes the real one.
        std::function<std::shared_ptr<KesClickDetector>()> makeClickDetector;
        /// Receives every selection event the click detector makes; the event pipeline's processEvent when
        /// empty.
        std::function<void(const std::shared_ptr<KesEvent> &)> processEvent;
        /// True while mouse activity must be ignored (the popup, the feedback window).
        std::function<bool()> suppressMouseEvent;
        /// What scripts show (`kestrix.showText`): one transient action in the popup's place, and the
        /// large-type window; the display's. Without them the text is only logged as not shown.
        std::function<void(const QString &title, std::function<void()> perform)> presentTransientAction;
        std::function<void(const QString &text)> showLargeText;
        /// Makes the one program-updates controller at its place in the launch (main() makes it over the
        /// updater); without it the settings have no updates controller.
        std::function<std::shared_ptr<KesUpdatesController>()> makeUpdatesController;
        quint16 firstPort = 58906;
        int portCount = 10;
        /// Where the token of the route "parse_config" is written (beside the instance lock); empty: the
        /// session's runtime directory.
        QString runtimeDirectory;
    };

    explicit KesAppDelegate(Services services);
    ~KesAppDelegate() override;
    KesAppDelegate(const KesAppDelegate &) = delete;
    KesAppDelegate &operator=(const KesAppDelegate &) = delete;

    // Class-level set-up.
    /// Runs once per process: the release-channel flag, the configuration, the shared activity record, the
    /// key combinations, the initial defaults of the contributing classes, the migration of legacy
    /// developer keys.
    static void initialize();
    /// The class initialiser's steps, in the order they ran (empty before it ran).
    static QStringList initializeTrace();
    /// The contributing classes' initial defaults by class name, in merge order; a class that does not
    /// exist yet keeps its place as "<name> (hook)" with nothing.
    static QList<std::pair<QString, QVariantMap>> contributedInitialDefaults();
    /// The rules' reason why the popup cannot appear in the frontmost application, else in the one that
    /// owns the menu bar; empty when nothing stops it.
    static QString frontmostDenyDecision();
    static bool appIsBeta();
    /// KesEnabled, ShowInMenuBar, BetaUpdates.
    static QVariantMap appInitialDefaults();
    /// The dictionaries merged in order; a later one's key replaces an earlier one's.
    static QVariantMap mergedInitialDefaults(const QList<QVariantMap> &dictionaries);
    /// Fills the initial-defaults place of a class above the shell (the settings window controller),
    /// which main() knows and the shell does not; call it before initialize().
    static void provideInitialDefaults(const QString &className, std::function<QVariantMap()> provider);

    // Launch.
    void migratePrefs();
    /// Installs the configuration module's loader and the keychain's alert presenter.
    void installExtensionConfigLoader();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    /// Refreshes the trust state and the login item and polls the clipboard and the frontmost
    /// application: at launch, on mouse and modifier activity, after scripts copied.
    void doFastHousekeeping();
    /// Starts the per-event logger (and, once the debug console exists, hands it the log); once.
    void startLogging();
    /// Logs, alerts "Fatal Error" and terminates with status 1.
    void fatalError(const QString &reason);
    bool hasTerminated() const { return m_terminated; }
    QStringList startupTrace() const { return m_trace; }

    // Opening URLs and files: handed to the router.
    void openURLs(const QList<QUrl> &urls);
    void handleURL(const QUrl &url);
    /// What later launches hand over: kestrix URLs and files mixed, in order.
    void openArguments(const QList<QUrl> &urls);
    KesOpenRequestRouter &openRequests() { return *m_openRequests; }

    // Settings window.
    void showPrefs() override;
    /// A later launch without arguments: shows the settings, the one way in while the menu-bar icon is
    /// hidden.
    void reopen();
    void showSoftwareUpdate();
    bool showPrefsWithPane(const QString &pane);
    bool showPrefsWithPane(const QString &pane, bool allowBounce);

    // Status item.
    bool isKesEnabled() const override { return m_kesEnabled; }
    void setKesEnabled(bool enabled) override;
    bool isAxEnabled() const override;
    bool kesIsGo() const { return isKesEnabled() && isAxEnabled(); }
    QString denyDecisionForFrontmostApp() const override;
    void showDebugConsole() override;
    void quit() override;
    XVConsoleController *debugConsole() const { return m_console.get(); }
    void showIconPicker();
    void showDeveloperSettings();

    // Scripting commands, the summon shortcut and synthetic events.
    const std::shared_ptr<KesApp> &app() const { return m_app; }
    /// Summons the popup in keyboard mode, unless an action runs in the background and
    /// AllowSummonDuringAction is off.
    void appear();
    /// A script asked for the popup again: a synthetic event without further checks.
    void popupAgain();
    void postSyntheticEvent();
    KesEventPtr nextScriptEvent() const { return m_nextScriptEvent; }
    KesSummonShortcut *summonShortcut() const { return m_summonShortcut.get(); }

    // Feedback window control (any thread).
    KesSpinnerControl &spinner() { return *m_spinner; }
    void beginServicesWorkInBackground() { m_spinner->beginServicesWorkInBackground(); }
    void endServicesWorkInBackground() { m_spinner->endServicesWorkInBackground(); }
    bool servicesWorkingInBackground() const { return m_spinner->servicesWorkingInBackground(); }
    // What the script methods ask of the application (main thread).
    /// The script runtime wrote to the clipboard: housekeeping polls it on the next turn.
    void methodsDidCopy() override;
    void methodsShowMessage(const QString &text) override { m_spinner->cancelSpinnerWithMessage(text); }
    void methodsShowSuccess() override { m_spinner->cancelSpinnerWithSuccess(); }
    void methodsShowFailure() override { m_spinner->cancelSpinnerWithError(); }
    /// The actions pane, with the extension's actions flashed when indicateError is set.
    void methodsShowSettings(const KesRuntimeHostPtr &host, bool indicateError) override;
    void methodsPopupAgain() override { popupAgain(); }
    void methodsPresentTransientAction(const QString &title, std::function<void()> perform) override;
    void methodsShowLargeText(const QString &text) override;

    // Install results and update checks.
    KesInstallResults &installResults() { return *m_installResults; }
    KesExtensionUpdateScheduler *extensionUpdateScheduler() const { return m_updateScheduler.get(); }
    void extensionUpdaterDidInstallUpdates() { m_installResults->extensionUpdaterDidInstallUpdates(); }

    // Settings services.
    /// Made in applicationWillFinishLaunching(), with the store; null before.
    KesICloudSyncState *iCloudSync() const { return m_iCloudSync.get(); }
    QString prefsAccessibilityInfoText() const override;
    QString prefsAccessibilityInfoSymbol() const override;
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override;
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override;
    QAction *prefsIconPickerMenuItem(QObject *parent) override;
    QAction *prefsQuitMenuItem(QObject *parent) override;
    void prefsOpenSoftwareUpdate() override { showSoftwareUpdate(); }
    std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const override
    {
        return m_services.extensionUpdater;
    }
    bool prefsICloudSyncEnabled() const override
    {
        return m_iCloudSync && m_iCloudSync->prefsICloudSyncEnabled();
    }
    void prefsSetICloudSyncEnabled(bool enabled) override
    {
        if (m_iCloudSync)
            m_iCloudSync->prefsSetICloudSyncEnabled(enabled);
    }
    std::optional<QString> prefsICloudUnavailableMessage() const override
    {
        return m_iCloudSync ? m_iCloudSync->prefsICloudUnavailableMessage()
                            : std::optional<QString>(KesICloudSyncState::UnavailableOnThisSystemMessage);
    }
    QString prefsSyncFolder() const override { return m_iCloudSync ? m_iCloudSync->syncFolder() : QString(); }
    bool prefsSetSyncFolder(const QString &folder, QString *error) override
    {
        if (m_iCloudSync)
            return m_iCloudSync->setSyncFolder(folder, error);
        if (error)
            *error = KesICloudSyncState::UnavailableOnThisSystemMessage;
        return false;
    }
    double prefsCleanupHorizonSeconds() const override;
    std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const override;
    QList<KesActionProviderPtr> prefsActionProviders() const override;
    KesActionProviderPtr prefsActionProviderWithIdentifier(const QString &identifier) const override;
    /// Through the actions coordinator, with the cut-off now minus prefsCleanupHorizonSeconds().
    KesLayoutEditResultPtr prefsApplyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                KesErrorPtr *error = nullptr) override;
    KesResolvedActionItemPtr
    prefsResolvedActionItemWithLayoutItemIdentifier(const QString &identifier) const override;
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override
    {
        return m_updatesController;
    }
    /// The settings window once it was made; null before.
    const std::shared_ptr<KesPrefsPresenting> &prefsWindow() const { return m_prefs; }
    KesStatusItem *statusItem() const { return m_statusItem.get(); }
    KesStatusItemDropHandler &statusItemDropHandler() { return *m_dropHandler; }

    std::shared_ptr<KesHttpServer> httpServer() const { return m_httpServer; }
    const std::shared_ptr<KesCoreDataManager> &coreDataManager() const { return m_coreDataManager; }
    const std::shared_ptr<KesLayoutStore> &layoutStore() const { return m_layoutStore; }
    /// Made in applicationWillFinishLaunching(); null before.
    KesSyncLog *syncLog() const { return m_syncLog.get(); }
    KesSyncUpdateCoordinator *syncUpdateCoordinator() const { return m_syncCoordinator.get(); }
    /// What runs after other machines' changes arrived (and once after start): the layout repairs, the
    /// package sweep, the extensions reloaded and the actions pane refreshed.
    void handleSyncUpdate();
    /// Asks about each extension that arrived through sync and waits for confirmation here, with a
    /// completion (the handler of the store's notices must not wait in a nested event loop); once per
    /// package and run.
    void askToConfirmSyncedExtensions();
    /// Asks about the waiting extension of that identifier, unless its question is on screen already:
    /// what a press of its stand-in action in the bar does. "Install" confirms it here.
    void askToConfirmSyncedExtension(const QString &identifier);
    /// Made in applicationWillFinishLaunching(); null before.
    const std::shared_ptr<KesBuiltinsRegistry> &builtinsRegistry() const { return m_builtinsRegistry; }
    const std::shared_ptr<KesExtensionsRegistry> &extensionsRegistry() const { return m_extensionsRegistry; }
    /// The services the delegate installed for extensions; null when others were installed first.
    const std::shared_ptr<KesProgramExtensionServices> &extensionServices() const
    {
        return m_extensionServices;
    }
    const std::shared_ptr<KesActionsCoordinator> &actionsCoordinator() const { return m_actionsCoordinator; }
    /// The coordinator's ensureActionLayoutItemForProviderIdentifier, which installs use unless the
    /// services bring their own; fails before start-up made the coordinator.
    KesLayoutEnsureResult ensureActionLayoutItem(const QString &providerIdentifier);
    /// Builds each selection event's menu from the coordinator's resolved items.
    const std::shared_ptr<KesMenuBuilder> &menuBuilder() const { return m_menuBuilder; }
    /// The popup's display; null before its start-up step or without makeDisplay.
    const std::shared_ptr<KesDisplay> &display() const { return m_display; }
    const std::shared_ptr<KesLayoutMigrator> &layoutMigrator() const { return m_layoutMigrator; }
    const std::shared_ptr<XVUniversalMonitor> &activityMonitor() const { return m_activityMonitor; }
    std::shared_ptr<KesClickDetector> clickDetector() const { return m_clickDetector; }
    const std::shared_ptr<KesEventProcessing> &eventPipeline() const { return m_services.eventPipeline; }
    /// What the click detector reports to (the blocks that hand its events to the pipeline).
    std::shared_ptr<KesClickDetectorDelegate> clickDetectorDelegate() const;
    QDateTime appStartTime() const { return m_appStartTime; }

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    void warmMenuProviders();
    void createStatusItem();
    /// Points the display-backed services at the display made later.
    void useDisplayServices();
    void registerScriptingCommands();
    void handOffClipboard();
    void createCoreDataManager();
    void installExtensionServices();
    /// The updater of installed signed extensions, scheduled by the update scheduler.
    void makeExtensionUpdater(const std::shared_ptr<KesExtensionsInstaller> &installer);
    void warmUpHelpers();
    /// Once start-up ended: the first bar's one-time work (its font), ahead of the first selection.
    void warmUpFirstPopup();
    const std::shared_ptr<KesPasteboardHelper> &pasteboardHelper() const;
    void step(const QString &name) { m_trace.append(name); }
    /// A step whose object is not built yet, kept at its place in the order.
    void hook(const QString &name) { m_trace.append(name + QStringLiteral(" (hook)")); }

    Services m_services;
    QStringList m_trace;
    bool m_terminated = false;
    bool m_kesEnabled = false;
    bool m_observingEnabled = false;
    bool m_loggingStarted = false;
    bool m_clipboardHandedOff = false;
    bool m_enabledKnown = false;
    QDateTime m_appStartTime;
    std::unique_ptr<KesOpenRequestRouter> m_openRequests;
    std::shared_ptr<KesHttpServer> m_httpServer;
    std::shared_ptr<KesCoreDataManager> m_coreDataManager;
    std::shared_ptr<KesLayoutStore> m_layoutStore;
    std::unique_ptr<KesSyncLog> m_syncLog;
    std::unique_ptr<KesSyncUpdateCoordinator> m_syncCoordinator;
    std::shared_ptr<KesProgramExtensionServices> m_extensionServices;
    std::shared_ptr<KesBuiltinsRegistry> m_builtinsRegistry;
    std::shared_ptr<KesExtensionsRegistry> m_extensionsRegistry;
    std::shared_ptr<KesActionsCoordinator> m_actionsCoordinator;
    std::shared_ptr<KesMenuBuilder> m_menuBuilder;
    std::shared_ptr<KesDisplay> m_display;
    QList<KesMenuTransformerPtr> m_menuTransformers;
    std::shared_ptr<KesLayoutMigrator> m_layoutMigrator;
    std::shared_ptr<KesMenuBuilder> m_syncMenuDumpBuilder;
    /// "<identifier>\n<digest>" of the synced packages asked about in this run.
    std::set<QString> m_askedToConfirm;
    /// The same of the questions on screen now.
    std::set<QString> m_confirmationsOnScreen;
    /// The builder of the stand-in menu that warms the providers after start-up, while it builds.
    std::shared_ptr<KesMenuBuilder> m_warmMenuBuilder;
    std::shared_ptr<XVUniversalMonitor> m_activityMonitor;
    std::shared_ptr<KesClickDetector> m_clickDetector;
    std::shared_ptr<KesClickDetectorCallbacks> m_clickDetectorCallbacks;
    std::shared_ptr<KesPrefsPresenting> m_prefs;
    std::unique_ptr<KesStatusItem> m_statusItem;
    std::unique_ptr<KesStatusItemDropHandler> m_dropHandler;
    std::shared_ptr<KesApp> m_app;
    std::unique_ptr<KesSpinnerControl> m_spinner;
    std::shared_ptr<KesInstallResults> m_installResults;
    std::shared_ptr<KesProgramExtensionsInstaller> m_programInstaller;
    std::unique_ptr<KesICloudSyncState> m_iCloudSync;
    std::unique_ptr<KesExtensionUpdateScheduler> m_updateScheduler;
    std::shared_ptr<KesUpdatesController> m_updatesController;
    std::unique_ptr<KesSummonShortcut> m_summonShortcut;
    std::unique_ptr<XVConsoleController> m_console;
    KesEventPtr m_nextScriptEvent;
    bool m_scriptingStarted = false;
    // Blocks that run later hold this weakly, so that a delegate destroyed first (in tests) is skipped.
    std::shared_ptr<KesAppDelegate *> m_self;
};
