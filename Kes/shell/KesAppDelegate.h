#pragma once

// The application delegate: start-up, the long-lived objects, housekeeping, the open-request router, the
// settings window and shutdown. The order of start-up lives in initialize(),
// applicationWillFinishLaunching() and applicationDidFinishLaunching() alone; each step appends its name
// to the trace, so tests compare the order. A step whose object is not built yet keeps its place as a
// hook (its name followed by " (hook)"), which the subsystem that brings the object fills.

#include "Kes/extensions/KesHttpServer.h"
#include "Kes/shell/core/KesCoreDataManager.h"
#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesAuthCallbackHandling.h"
#include "Kes/shell/KesExtensionsInstalling.h"
#include "Kes/shell/KesOpenRequestRouter.h"
#include "Kes/shell/KesPrefsPresenting.h"
#include "Kes/shell/KesStatusItem.h"
#include "Kes/shell/KesStatusItemDelegate.h"
#include "Kes/shell/KesStatusItemDropHandler.h"
#include "XVKit/XVKeyValueObserver.h"
#include "XVKit/XVStartAtLogin.h"
#include "XVKit/XVUniversalAccessHelper.h"
#include "XVKit/XVUniversalMonitor.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

class KesPasteboardHelper;

class KesAppDelegate : public KesStatusItemDelegate, public XVKeyValueObserver {
public:
    /// How long after the end of launch the KesEnabled observation starts.
    static constexpr double EnabledObservationDelaySeconds = 0.05;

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
        std::function<void()> showDebugConsole;
        /// Ends the program (after applicationWillTerminate()).
        std::function<void(int exitStatus)> terminate;
        bool makeStatusItem = true;
        quint16 firstPort = 58906;
        int portCount = 10;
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
    KesStatusItem *statusItem() const { return m_statusItem.get(); }
    KesStatusItemDropHandler &statusItemDropHandler() { return *m_dropHandler; }

    std::shared_ptr<KesHttpServer> httpServer() const { return m_httpServer; }
    const std::shared_ptr<KesCoreDataManager> &coreDataManager() const { return m_coreDataManager; }
    const std::shared_ptr<XVUniversalMonitor> &activityMonitor() const { return m_activityMonitor; }
    QDateTime appStartTime() const { return m_appStartTime; }

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    void createStatusItem();
    void createCoreDataManager();
    void warmUpHelpers();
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
    QDateTime m_appStartTime;
    std::unique_ptr<KesOpenRequestRouter> m_openRequests;
    std::shared_ptr<KesHttpServer> m_httpServer;
    std::shared_ptr<KesCoreDataManager> m_coreDataManager;
    std::shared_ptr<XVUniversalMonitor> m_activityMonitor;
    std::shared_ptr<KesPrefsPresenting> m_prefs;
    std::unique_ptr<KesStatusItem> m_statusItem;
    std::unique_ptr<KesStatusItemDropHandler> m_dropHandler;
    // Blocks that run later hold this weakly, so that a delegate destroyed first (in tests) is skipped.
    std::shared_ptr<KesAppDelegate *> m_self;
};
