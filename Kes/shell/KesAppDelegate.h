#pragma once

// The application delegate: start-up, the long-lived objects, opening URLs and files, the settings
// window and shutdown. The order of start-up lives in applicationWillFinishLaunching() and
// applicationDidFinishLaunching() alone; each step that runs appends its name to startupTrace(), so
// tests compare the order and later subsystems add their objects at the named places.

#include "Kes/extensions/KesHttpServer.h"
#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesAuthCallbackHandling.h"
#include "Kes/shell/KesExtensionsInstalling.h"
#include "Kes/shell/KesPrefsPresenting.h"
#include "Kes/shell/KesStatusItem.h"
#include "Kes/shell/KesStatusItemDelegate.h"
#include "Kes/shell/KesStatusItemDropHandler.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class KesClickDetector;
class KesClickDetectorCallbacks;
class KesEvent;

enum class KesFileKind { None, ExtensionFolder, ZippedExtension, SnippetFile, ConfigFile };

class KesAppDelegate : public KesStatusItemDelegate, public XVKeyValueObserver {
public:
    /// A URL-initiated install decodes at most this much data.
    static constexpr qsizetype MaxInstallZipBytes = 4 * 1024 * 1024;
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
        /// Accessibility is available; without it the program assumes it is.
        std::function<bool()> axEnabled;
        /// Why the popup cannot appear in the frontmost application.
        std::function<QString()> denyDecisionForFrontmostApp;
        std::function<bool(const QString &)> isCandidateSnippetText;
        /// Installs the handler through which URLs and files from other launches arrive.
        std::function<void()> installURLEventHandler;
        std::function<void()> showDebugConsole;
        /// Ends the program (after applicationWillTerminate()).
        std::function<void(int exitStatus)> terminate;
        bool makeStatusItem = true;
        /// Makes the click detector (empty: no selection capture, as in tests); main() makes the real one.
        std::function<std::shared_ptr<KesClickDetector>()> makeClickDetector;
        /// Receives every selection event the click detector makes: the event pipeline's entry.
        std::function<void(const std::shared_ptr<KesEvent> &)> processEvent;
        /// True while mouse activity must be ignored (the popup, the feedback window).
        std::function<bool()> suppressMouseEvent;
        quint16 firstPort = 58906;
        int portCount = 10;
    };

    explicit KesAppDelegate(Services services);
    ~KesAppDelegate() override;
    KesAppDelegate(const KesAppDelegate &) = delete;
    KesAppDelegate &operator=(const KesAppDelegate &) = delete;

    // Class-level set-up.
    /// Runs once per process: the release-channel flag, the configuration, the initial defaults of the
    /// contributing classes, the migration of legacy developer keys.
    static void initialize();
    static bool appIsBeta();
    /// KesEnabled, ShowInMenuBar, BetaUpdates.
    static QVariantMap appInitialDefaults();
    /// The dictionaries merged in order; a later one's key replaces an earlier one's.
    static QVariantMap mergedInitialDefaults(const QList<QVariantMap> &dictionaries);

    // Launch.
    void migratePrefs();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    /// Logs, alerts "Fatal Error" and terminates with status 1.
    void fatalError(const QString &reason);
    bool hasTerminated() const { return m_terminated; }
    QStringList startupTrace() const { return m_trace; }

    // Opening URLs and files.
    static KesFileKind fileKindForURL(const QUrl &url);
    bool canOpenFileURL(const QUrl &url) const;
    void openURLs(const QList<QUrl> &urls);
    void handleURL(const QUrl &url);
    /// What later launches hand over: kestrix URLs and files mixed, in order.
    void openArguments(const QList<QUrl> &urls);
    bool installExtension(const QUrl &folderURL);
    void installTextExtension(const QUrl &fileURL);
    void installZippedExtension(const QUrl &fileURL);
    void installConfigFile(const QUrl &fileURL);
    bool hasDelayBlock() const { return static_cast<bool>(m_delayBlock); }
    bool isWindowReady() const { return m_windowReady; }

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
    std::shared_ptr<KesClickDetector> clickDetector() const { return m_clickDetector; }
    QDateTime appStartTime() const { return m_appStartTime; }

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    void runOrDelay(std::function<void()> block);
    void dispatchURL(const QUrl &url);
    void installZipDataFromURL(const QUrl &url);
    void createStatusItem();
    void step(const QString &name) { m_trace.append(name); }

    Services m_services;
    QStringList m_trace;
    bool m_terminated = false;
    bool m_kesEnabled = false;
    bool m_windowReady = false;
    bool m_observingEnabled = false;
    std::function<void()> m_delayBlock;
    QDateTime m_appStartTime;
    std::shared_ptr<KesHttpServer> m_httpServer;
    std::shared_ptr<KesClickDetector> m_clickDetector;
    std::shared_ptr<KesClickDetectorCallbacks> m_clickDetectorCallbacks;
    std::shared_ptr<KesPrefsPresenting> m_prefs;
    std::unique_ptr<KesStatusItem> m_statusItem;
    std::unique_ptr<KesStatusItemDropHandler> m_dropHandler;
    // Blocks that run later hold this weakly, so that a delegate destroyed first (in tests) is skipped.
    std::shared_ptr<KesAppDelegate *> m_self;
};
