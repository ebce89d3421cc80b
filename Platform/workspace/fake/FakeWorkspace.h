#pragma once

// A workspace that tests script: the running applications, the frontmost one, the installed desktop
// entries, and the changes observers are told of. Records the URLs it was asked to open.

#include "Platform/workspace/Workspace.h"

#include <QMap>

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
    QIcon iconForBundleIdentifier(const QString &bundleIdentifier) override;
    bool openUrl(const QUrl &url) override;
    int addObserver(Observer observer) override;
    void removeObserver(int token) override;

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

private:
    void notify(WorkspaceChange change, const RunningApplication &app);

    mutable std::mutex m_mutex;
    QList<RunningApplication> m_running;
    qint32 m_frontmost = 0;
    QMap<QString, InstalledApplication> m_installed;
    QMap<QString, QIcon> m_icons;
    QList<QUrl> m_opened;
    bool m_openResult = true;
    std::map<int, Observer> m_observers;
    int m_nextToken = 1;
};

} // namespace platform
