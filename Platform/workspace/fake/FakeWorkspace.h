#pragma once

// A workspace that tests script: the running applications, the frontmost one, the installed desktop
// entries, and the changes observers are told of. Records the URLs it was asked to open.

#include "Platform/workspace/Workspace.h"

#include <QMap>
#include <QSet>

#include <map>
#include <mutex>

namespace platform {

class FakeWorkspace final : public Workspace {
public:
    QList<RunningApplication> runningApplications() override;
    qint32 frontmostPid() override;
    qint32 menuBarOwnerPid() override;
    std::optional<RunningApplication> applicationForPid(qint32 pid) override;
    std::optional<InstalledApplication> installedApplication(const QString &bundleIdentifier) override;
    QStringList installedApplicationsInCategory(const QString &category) override;
    /// The applications of setInstalled(), by identifier.
    QList<InstalledApplication> installedApplications() override;
    QIcon iconForBundleIdentifier(const QString &bundleIdentifier) override;
    bool openUrl(const QUrl &url) override;
    int addObserver(Observer observer) override;
    void removeObserver(int token) override;
    QList<WindowListEntry> onScreenWindows() override;
    qint64 dragPasteboardChangeCount() override;
    std::optional<double> doubleClickInterval() override;
    std::optional<QDateTime> launchDateForPid(qint32 pid) override;
    /// True for the processes of setHoldsPseudoTerminalMaster().
    bool holdsPseudoTerminalMaster(qint32 pid) override;
    bool openUrlWithApplication(const QUrl &url, const QString &bundleIdentifier, QString *error) override;
    QString defaultApplicationForUrlScheme(const QString &scheme) override;
    bool revealFile(const QString &path) override;
    bool showFolder(const QString &path) override;

    /// Adds (or replaces, by pid) a running application and tells observers it launched.
    void launch(const RunningApplication &app);
    /// Makes the application with this pid the frontmost one (0: none) and tells observers.
    void activate(qint32 pid);
    /// Removes the application and tells observers it quit.
    void terminate(qint32 pid);
    void setInstalled(const InstalledApplication &app);
    void setIcon(const QString &bundleIdentifier, const QIcon &icon);
    void setOpenUrlResult(bool result) { m_openResult = result; }
    QList<QUrl> openedUrls() const;

    /// The window list answered from now on (front to back); a list of lists is answered one per call,
    /// the last one repeating, so a test can script how the desktop changes between two looks.
    void setWindows(const QList<WindowListEntry> &windows);
    void setWindowSequence(const QList<QList<WindowListEntry>> &sequence);
    int windowListCalls() const;
    /// How often applicationForPid was asked (a real workspace looks at every window for it).
    int applicationForPidCalls() const;
    void setDragPasteboardChangeCount(qint64 count);
    void setDoubleClickInterval(std::optional<double> seconds);
    void setLaunchDate(qint32 pid, const QDateTime &date);
    void setHoldsPseudoTerminalMaster(qint32 pid, bool holds);
    /// An empty error text makes openUrlWithApplication succeed.
    void setOpenWithApplicationError(const QString &error);
    /// (URL, application identifier) of every openUrlWithApplication call.
    QList<QPair<QUrl, QString>> openedWithApplication() const;
    void setDefaultApplication(const QString &scheme, const QString &bundleIdentifier);
    QStringList revealedFiles() const;
    QStringList shownFolders() const;

private:
    void notify(WorkspaceChange change, const RunningApplication &app);

    mutable std::mutex m_mutex;
    QList<RunningApplication> m_running;
    qint32 m_frontmost = 0;
    QMap<QString, InstalledApplication> m_installed;
    QMap<QString, QIcon> m_icons;
    QList<QUrl> m_opened;
    bool m_openResult = true;
    QList<QList<WindowListEntry>> m_windowSequence;
    int m_windowCalls = 0;
    int m_applicationForPidCalls = 0;
    qint64 m_dragCount = 0;
    std::optional<double> m_doubleClickInterval;
    QMap<qint32, QDateTime> m_launchDates;
    QSet<qint32> m_terminalPids;
    QString m_openWithError;
    QList<QPair<QUrl, QString>> m_openedWith;
    QMap<QString, QString> m_defaultApps;
    QStringList m_revealed;
    QStringList m_shownFolders;
    std::map<int, Observer> m_observers;
    int m_nextToken = 1;
};

} // namespace platform
