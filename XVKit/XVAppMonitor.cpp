#include "XVKit/XVAppMonitor.h"

#include "Platform/notification/NotificationCenter.h"

XVAppMonitor::XVAppMonitor(std::shared_ptr<platform::Workspace> workspace)
    : m_workspace(workspace ? std::move(workspace) : platform::Workspace::shared())
{
    // Observe first, then read: a change in between is then seen by the next update, never lost.
    m_observerToken =
        m_workspace->addObserver([this](platform::WorkspaceChange, const platform::RunningApplication &) {
            updateWithApps(m_workspace->runningApplications());
        });
    AppMap initial;
    for (const auto &app : m_workspace->runningApplications())
        initial.emplace(app.pid, app);
    setKnownApps(std::move(initial));
}

XVAppMonitor::~XVAppMonitor()
{
    m_workspace->removeObserver(m_observerToken);
}

XVAppMonitor &XVAppMonitor::sharedInstance()
{
    static auto *monitor = new XVAppMonitor(); // lives for the life of the process
    return *monitor;
}

XVAppMonitor::AppMap XVAppMonitor::knownApps() const
{
    std::lock_guard lock(m_mutex);
    return m_knownApps;
}

void XVAppMonitor::setKnownApps(AppMap apps)
{
    std::lock_guard lock(m_mutex);
    m_knownApps = std::move(apps);
}

void XVAppMonitor::updateWithApps(const QList<platform::RunningApplication> &apps)
{
    AppMap next;
    for (const auto &app : apps)
        next.emplace(app.pid, app);
    const AppMap previous = knownApps();
    for (const auto &[pid, app] : previous) {
        if (!next.count(pid)) {
            platform::NotificationCenter::defaultCenter().post(
                XVAppMonitorAppStoppedRunning, this,
                {{XVAppMonitorApplicationKey, QVariant::fromValue(app)}});
        }
    }
    setKnownApps(std::move(next));
}

std::optional<platform::RunningApplication> XVAppMonitor::applicationFromUserInfo(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(XVAppMonitorApplicationKey);
    if (!value.canConvert<platform::RunningApplication>() ||
        value.metaType() != QMetaType::fromType<platform::RunningApplication>())
        return std::nullopt;
    return value.value<platform::RunningApplication>();
}
