#pragma once

// Follows which applications the user works in: the most recently used applications and process ids, the
// last active application other than this program, and, per activated application, an accessibility
// observer of "AXSelectedTextChanged" that records when that process's selection last changed and which
// element reported it. The selection event prefers that element over the one under the pointer.
//
// Main thread only, except recentlyActivePids(), which any thread may call.

#include "Platform/accessibility/Accessibility.h"
#include "Platform/notification/NotificationCenter.h"
#include "Platform/workspace/Workspace.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class KesAppObserver {
public:
    /// The keys of a selected-text record.
    static inline const QString TimestampKey = QStringLiteral("timestamp");
    static inline const QString TextElementKey = QStringLiteral("textElement");
    /// The notice observed in every activated application.
    static inline const QString SelectedTextChangedNotice = QStringLiteral("AXSelectedTextChanged");
    /// Observers are installed this long after an application is first activated.
    static constexpr double kPrepareDelaySeconds = 0.5;
    /// recentlyUsedApps keeps at most this many identifiers, dropping the least recent; the settings
    /// window offers them, and fifty is more than it shows while it keeps a long session's list small.
    static constexpr qsizetype kMaxRecentApps = 50;

    /// The state of one process's observer, for callers that need to know without touching it.
    enum class ObserverState { None, Failed, Installed };

    /// Observes the workspace's activations and the application monitor's quits, then handles the
    /// menu-bar owner and the frontmost application. Nulls: the installed workspace and accessibility
    /// backend; ownPid 0: this process.
    explicit KesAppObserver(std::shared_ptr<platform::Workspace> workspace = nullptr,
                            std::shared_ptr<platform::Accessibility> accessibility = nullptr,
                            qint32 ownPid = 0);
    ~KesAppObserver();
    KesAppObserver(const KesAppObserver &) = delete;
    KesAppObserver &operator=(const KesAppObserver &) = delete;

    static KesAppObserver &sharedInstance();

    void appDidActivate(const platform::RunningApplication &app);
    /// Records the application as recent (and as the last other active one when it is not this program),
    /// then prepares its observer after kPrepareDelaySeconds. An empty optional is ignored.
    void handleRunningApp(const std::optional<platform::RunningApplication> &app);
    /// Installs the selected-text observer, once per process until it quits (a failure is marked and
    /// not retried).
    void prepareForApp(const platform::RunningApplication &app);
    /// An XVAppMonitorAppStoppedRunning notification: cleans up the application it carries.
    void appStoppedRunning(const platform::Notification &notification);
    /// Forgets the process's observer, record and recent-pid entry; its identifier stays recent.
    void cleanUpApp(const platform::RunningApplication &app);

    void saveInfo(const QVariantMap &info, qint32 pid);
    /// The latest record of the process ({"timestamp": QDateTime, "textElement": AXElementRef}).
    std::optional<QVariantMap> infoForPid(qint32 pid) const;
    void addRecentApp(const QString &bundleIdentifier);
    void addRecentPid(qint32 pid);
    QStringList recentlyUsedApps() const;
    /// Thread-safe.
    QList<qint32> recentlyActivePids() const;
    /// The last other application activated, when it still runs; else 0.
    qint32 lastActivePidOtherThanUs() const;
    /// Adds the menu-bar owner and then the frontmost application to the recent lists.
    void poll();

    /// The notice handler: records the element's process's selection change.
    void selectedTextChanged(const platform::AXElementRef &element);
    ObserverState observerStateForPid(qint32 pid) const;

private:
    std::shared_ptr<platform::Workspace> m_workspace;
    std::shared_ptr<platform::Accessibility> m_accessibility;
    qint32 m_ownPid;
    int m_workspaceToken = 0;
    platform::NotificationObservation m_stoppedObservation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    struct Installed {
        platform::AXObserverRef observer;  // null marks a failed attempt
        platform::AXElementRef appElement; // kept while its registration lives
    };
    std::map<qint32, Installed> m_observers;
    std::map<qint32, QVariantMap> m_info;
    QStringList m_recentApps;
    mutable std::mutex m_recentPidsMutex;
    QList<qint32> m_recentPids;
    qint32 m_recordedActivePidOtherThanUs = 0;
};
