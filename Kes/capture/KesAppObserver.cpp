/*
 * Tracks which applications come to the front and when the selected text of each watched process
 * last changed. An activation enters through appDidActivate; handleRunningApp puts it into the
 * recent lists at once and schedules prepareForApp, which registers an accessibility observer for
 * the process. Its notices reach selectedTextChanged, which overwrites that process's record in
 * m_info for infoForPid to read. A quit notification leads to cleanUpApp, which drops the
 * observer, the record and the recent pid. Only m_recentPids is guarded by a mutex, so the rest of
 * the state must stay on the main thread.
 */
#include "Kes/capture/KesAppObserver.h"

#include "XVKit/XVAppMonitor.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QCoreApplication>

namespace {
QString pidText(qint32 pid)
{
    return QString::number(pid);
}

QString appName(const platform::RunningApplication &app)
{
    return app.localizedName.isEmpty() ? QStringLiteral("An application") : app.localizedName;
}

QString elementText(const platform::AXElementRef &element)
{
    return QStringLiteral("<AXElement: 0x%1>").arg(quintptr(element.get()), 0, 16);
}
} // namespace

KesAppObserver::KesAppObserver(std::shared_ptr<platform::Workspace> workspace,
                               std::shared_ptr<platform::Accessibility> accessibility, qint32 ownPid)
    : m_workspace(workspace ? std::move(workspace) : platform::Workspace::shared()),
      m_accessibility(accessibility ? std::move(accessibility) : platform::Accessibility::shared()),
      m_ownPid(ownPid != 0 ? ownPid : qint32(QCoreApplication::applicationPid()))
{
    // m_alive dies with this object, so a callback that arrives afterwards finds the weak pointer
    // expired and returns before touching a member.
    m_workspaceToken = m_workspace->addObserver(
        [this, alive = std::weak_ptr<bool>(m_alive)](platform::WorkspaceChange change,
                                                     const platform::RunningApplication &app) {
            if (!alive.expired() && change == platform::WorkspaceChange::Activated)
                appDidActivate(app);
        });
    m_stoppedObservation =
        platform::NotificationObservation(XVAppMonitorAppStoppedRunning, nullptr,
                                          [this](const platform::Notification &n) { appStoppedRunning(n); });
    // The order matters: handled last, the frontmost application ends up at the head of the recent
    // lists. When it also owns the menu bar, the second call only moves the same entries and
    // schedules a second prepare, which prepareForApp ignores.
    handleRunningApp(m_workspace->applicationForPid(m_workspace->menuBarOwnerPid()));
    handleRunningApp(m_workspace->applicationForPid(m_workspace->frontmostPid()));
}

KesAppObserver::~KesAppObserver()
{
    m_workspace->removeObserver(m_workspaceToken);
}

KesAppObserver &KesAppObserver::sharedInstance()
{
    static auto *observer = new KesAppObserver(); // made once (thread-safe static), lives until exit
    return *observer;
}

void KesAppObserver::appDidActivate(const platform::RunningApplication &app)
{
    handleRunningApp(app);
}

void KesAppObserver::handleRunningApp(const std::optional<platform::RunningApplication> &app)
{
    if (!app || app->pid <= 0)
        return;
    // This runs before the own-process test, so this program's identifier does appear among the
    // recent applications, while its pid stays out of m_recentPids and
    // m_recordedActivePidOtherThanUs.
    addRecentApp(app->bundleIdentifier);
    // This program's own selections are never read, and asking its own accessibility tree from its main
    // thread would wait on itself.
    if (app->pid == m_ownPid)
        return;
    m_recordedActivePidOtherThanUs = app->pid;
    addRecentPid(app->pid);
    // The application is captured by value because the caller's optional may be gone when the
    // delay ends.
    XVDispatchMainAfter(
        [this, alive = std::weak_ptr<bool>(m_alive), app = *app] {
            if (!alive.expired())
                prepareForApp(app);
        },
        kPrepareDelaySeconds);
}

void KesAppObserver::prepareForApp(const platform::RunningApplication &app)
{
    // Repeated activations each schedule a prepare; the first one to run leaves an entry, and that
    // entry turns the others away. A failed attempt leaves an empty Installed for the same reason,
    // which observerStateForPid reports as Failed.
    if (m_observers.count(app.pid))
        return;
    const platform::AXElementRef appElement = m_accessibility->createApplication(app.pid);
    if (!appElement) {
        // Many programs never join the accessibility bus; that is their choice, not a failure of ours.
        XVLogInfo(QStringLiteral("%@ (%@, process %@) offers no accessibility tree: its selections are read "
                                 "from the primary selection or by copying"),
                  appName(app), app.bundleIdentifier, pidText(app.pid));
        m_observers.emplace(app.pid, Installed{});
        return;
    }
    std::int32_t error = platform::AXErr::Success;
    platform::AXObserverRef observer = m_accessibility->createObserver(
        app.pid,
        [this, alive = std::weak_ptr<bool>(m_alive)](const platform::AXObserverRef &,
                                                     const platform::AXElementRef &element, const QString &) {
            if (!alive.expired())
                selectedTextChanged(element);
        },
        &error);
    if (!observer) {
        XVLogError(QStringLiteral("Cannot watch the selections of %@ (%@, process %@): the accessibility "
                                  "bus refused (error %d)"),
                   appName(app), app.bundleIdentifier, pidText(app.pid), error);
        m_observers.emplace(app.pid, Installed{});
        return;
    }
    error = observer->addNotification(appElement, SelectedTextChangedNotice);
    if (error != platform::AXErr::Success) {
        XVLogError(QStringLiteral("Cannot watch the selections of %@ (%@, process %@): the application "
                                  "refused the notice (error %d)"),
                   appName(app), app.bundleIdentifier, pidText(app.pid), error);
        m_observers.emplace(app.pid, Installed{}); // dropping the observer discards it
        return;
    }
    m_observers.emplace(app.pid, Installed{std::move(observer), appElement});
}

void KesAppObserver::appStoppedRunning(const platform::Notification &notification)
{
    if (const auto app = XVAppMonitor::applicationFromUserInfo(notification.userInfo))
        cleanUpApp(*app);
}

void KesAppObserver::cleanUpApp(const platform::RunningApplication &app)
{
    m_observers.erase(app.pid); // the last reference: its registrations end with it
    m_info.erase(app.pid);
    std::lock_guard lock(m_recentPidsMutex);
    m_recentPids.removeAll(app.pid);
}

void KesAppObserver::saveInfo(const QVariantMap &info, qint32 pid)
{
    m_info[pid] = info;
}

std::optional<QVariantMap> KesAppObserver::infoForPid(qint32 pid) const
{
    const auto it = m_info.find(pid);
    if (it == m_info.end())
        return std::nullopt;
    return it->second;
}

void KesAppObserver::addRecentApp(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return;
    // Removing the identifier before prepending keeps it unique: adding b to [a, b, c] gives [b,
    // a, c]. A new identifier on a list of 50 makes 51, and the loop then drops the last.
    m_recentApps.removeAll(bundleIdentifier);
    m_recentApps.prepend(bundleIdentifier);
    while (m_recentApps.size() > kMaxRecentApps)
        m_recentApps.removeLast();
}

void KesAppObserver::addRecentPid(qint32 pid)
{
    // poll passes pids unchecked, so zero, negative values and this process are filtered here.
    if (pid < 1 || pid == m_ownPid)
        return;
    std::lock_guard lock(m_recentPidsMutex);
    m_recentPids.removeAll(pid);
    m_recentPids.prepend(pid);
}

QStringList KesAppObserver::recentlyUsedApps() const
{
    return m_recentApps;
}

QList<qint32> KesAppObserver::recentlyActivePids() const
{
    // Returns a copy taken under the lock, so another thread can iterate it while the main thread
    // goes on changing the list.
    std::lock_guard lock(m_recentPidsMutex);
    return m_recentPids;
}

qint32 KesAppObserver::lastActivePidOtherThanUs() const
{
    // cleanUpApp leaves the recorded pid in place, so it is checked against the workspace on each
    // call: once process 4321 has quit, the result is 0 until another application is activated.
    if (m_recordedActivePidOtherThanUs == 0)
        return 0;
    return m_workspace->applicationForPid(m_recordedActivePidOtherThanUs) ? m_recordedActivePidOtherThanUs
                                                                          : 0;
}

void KesAppObserver::poll()
{
    const qint32 menuBarOwner = m_workspace->menuBarOwnerPid();
    const qint32 frontmost = m_workspace->frontmostPid();
    // Unlike handleRunningApp, this touches only the recent lists: no observer is scheduled and
    // the last other active pid stays as it was.
    for (const qint32 pid : {menuBarOwner, frontmost}) {
        if (const auto app = m_workspace->applicationForPid(pid))
            addRecentApp(app->bundleIdentifier);
    }
    addRecentPid(menuBarOwner);
    addRecentPid(frontmost);
}

void KesAppObserver::selectedTextChanged(const platform::AXElementRef &element)
{
    qint32 pid = 0;
    if (!element || m_accessibility->getPid(element, &pid) != platform::AXErr::Success || pid <= 0) {
        XVLogError(QStringLiteral("Failed to get pid for element %@"), elementText(element));
        return;
    }
    saveInfo({{TimestampKey, QDateTime::currentDateTimeUtc()},
              {TextElementKey, platform::axVariantFromElement(element)}},
             pid);
}

KesAppObserver::ObserverState KesAppObserver::observerStateForPid(qint32 pid) const
{
    const auto it = m_observers.find(pid);
    if (it == m_observers.end())
        return ObserverState::None;
    return it->second.observer ? ObserverState::Installed : ObserverState::Failed;
}
