#pragma once

// Watches the workspace's running applications and posts XVAppMonitorAppStoppedRunning for every one
// that quit. The notification's sender is the monitor; the application that quit travels in the user
// information under XVAppMonitorApplicationKey (a platform::RunningApplication), since the notification
// center identifies senders by address and a quit application has none that lasts.

#include "Platform/workspace/Workspace.h"

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

inline const QString XVAppMonitorAppStoppedRunning = QStringLiteral("XVAppMonitorAppStoppedRunning");
inline const QString XVAppMonitorApplicationKey = QStringLiteral("application");

class XVAppMonitor {
public:
    using AppMap = std::map<qint32, platform::RunningApplication>;

    /// Fills knownApps from the workspace's current list (posting nothing) and follows its changes on
    /// the main thread. Uses the installed workspace when none is given.
    explicit XVAppMonitor(std::shared_ptr<platform::Workspace> workspace = nullptr);
    ~XVAppMonitor();
    XVAppMonitor(const XVAppMonitor &) = delete;
    XVAppMonitor &operator=(const XVAppMonitor &) = delete;

    static XVAppMonitor &sharedInstance();

    AppMap knownApps() const;
    void setKnownApps(AppMap apps);
    /// Replaces knownApps and posts the notification for each application whose pid is gone, in pid order.
    void updateWithApps(const QList<platform::RunningApplication> &apps);

    /// The application carried by an XVAppMonitorAppStoppedRunning notification's user information.
    static std::optional<platform::RunningApplication> applicationFromUserInfo(const QVariantMap &userInfo);

private:
    std::shared_ptr<platform::Workspace> m_workspace;
    int m_observerToken = 0;
    mutable std::mutex m_mutex;
    AppMap m_knownApps;
};
