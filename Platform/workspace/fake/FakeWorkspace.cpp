#include "Platform/workspace/fake/FakeWorkspace.h"

namespace platform {

QList<RunningApplication> FakeWorkspace::runningApplications()
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

qint32 FakeWorkspace::frontmostPid()
{
    std::lock_guard lock(m_mutex);
    return m_frontmost;
}

qint32 FakeWorkspace::menuBarOwnerPid()
{
    return frontmostPid();
}

std::optional<RunningApplication> FakeWorkspace::applicationForPid(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    for (const auto &app : m_running) {
        if (app.pid == pid)
            return app;
    }
    return std::nullopt;
}

QStringList FakeWorkspace::installedApplicationsInCategory(const QString &category)
{
    std::lock_guard lock(m_mutex);
    QStringList ids;
    for (const InstalledApplication &app : std::as_const(m_installed)) {
        if (app.categories.contains(category))
            ids.append(app.bundleIdentifier);
    }
    return ids;
}

std::optional<InstalledApplication> FakeWorkspace::installedApplication(const QString &bundleIdentifier)
{
    std::lock_guard lock(m_mutex);
    auto it = m_installed.constFind(bundleIdentifier);
    if (it == m_installed.constEnd())
        return std::nullopt;
    return *it;
}

QIcon FakeWorkspace::iconForBundleIdentifier(const QString &bundleIdentifier)
{
    std::lock_guard lock(m_mutex);
    return m_icons.value(bundleIdentifier);
}

bool FakeWorkspace::openUrl(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_opened.append(url);
    return m_openResult;
}

int FakeWorkspace::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    const int token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void FakeWorkspace::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(token);
}

void FakeWorkspace::launch(const RunningApplication &app)
{
    {
        std::lock_guard lock(m_mutex);
        bool replaced = false;
        for (auto &existing : m_running) {
            if (existing.pid == app.pid) {
                existing = app;
                replaced = true;
            }
        }
        if (!replaced)
            m_running.append(app);
        if (app.active)
            m_frontmost = app.pid;
    }
    notify(WorkspaceChange::Launched, app);
}

void FakeWorkspace::activate(qint32 pid)
{
    RunningApplication activated;
    {
        std::lock_guard lock(m_mutex);
        m_frontmost = pid;
        for (auto &app : m_running) {
            app.active = app.pid == pid;
            if (app.active)
                activated = app;
        }
    }
    if (pid != 0)
        notify(WorkspaceChange::Activated, activated);
}

void FakeWorkspace::terminate(qint32 pid)
{
    std::optional<RunningApplication> gone;
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_running.size(); ++i) {
            if (m_running[i].pid == pid) {
                gone = m_running.takeAt(i);
                break;
            }
        }
        if (m_frontmost == pid)
            m_frontmost = 0;
    }
    if (gone)
        notify(WorkspaceChange::Terminated, *gone);
}

void FakeWorkspace::setInstalled(const InstalledApplication &app)
{
    std::lock_guard lock(m_mutex);
    m_installed.insert(app.bundleIdentifier, app);
}

void FakeWorkspace::setIcon(const QString &bundleIdentifier, const QIcon &icon)
{
    std::lock_guard lock(m_mutex);
    m_icons.insert(bundleIdentifier, icon);
}

QList<QUrl> FakeWorkspace::openedUrls() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void FakeWorkspace::notify(WorkspaceChange change, const RunningApplication &app)
{
    std::map<int, Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        observers = m_observers;
    }
    // Tests call the fake on the main thread, where the real workspace delivers too.
    for (auto &[token, observer] : observers)
        observer(change, app);
}

} // namespace platform
