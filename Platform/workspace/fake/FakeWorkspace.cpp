/*
 * Answers workspace queries from in-memory state that a test sets beforehand, and records the
 * requests it receives. The methods defined here guard that state with one non-recursive mutex, so
 * none of them may call another locking method while holding it. launch(), activate() and
 * terminate() first change the state under the lock, then release it and pass the change to
 * notify(). Queries hand out copies, so a result does not follow later changes.
 */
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
    // No lock is taken here: frontmostPid() takes the mutex itself, and locking it twice on one
    // thread would deadlock.
    return frontmostPid();
}

std::optional<RunningApplication> FakeWorkspace::applicationForPid(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    // Lookups that find nothing count too.
    ++m_applicationForPidCalls;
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
    // The const view selects the const iterators, so the loop cannot detach the implicitly shared
    // map. The ids come out in key order, since QMap is sorted.
    for (const InstalledApplication &app : std::as_const(m_installed)) {
        if (app.categories.contains(category))
            ids.append(app.bundleIdentifier);
    }
    return ids;
}

QList<InstalledApplication> FakeWorkspace::installedApplications()
{
    std::lock_guard lock(m_mutex);
    return m_installed.values();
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
    // An identifier without an icon gives a default-constructed, null QIcon.
    return m_icons.value(bundleIdentifier);
}

bool FakeWorkspace::openUrl(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    // The URL is recorded whatever the scripted result is, so a test can also check what was asked
    // for in the failing case.
    m_opened.append(url);
    return m_openResult;
}

int FakeWorkspace::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    // Tokens count up from 1 and are not handed out again after a removal, so an old token cannot
    // remove a later observer.
    const int token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void FakeWorkspace::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    // An unknown token is ignored. A notify() already under way works on its own copy and may
    // still call the removed observer.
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
        // An application launched inactive leaves the frontmost pid as it was.
        if (app.active)
            m_frontmost = app.pid;
    }
    // This stays outside the block above because notify() locks the mutex again.
    notify(WorkspaceChange::Launched, app);
}

// Recomputes the active flag of every running application, so the flags follow m_frontmost. With
// pids 10 and 20 running, activate(20) clears the flag of 10 and sets that of 20. activate(0)
// leaves nothing frontmost and tells observers nothing.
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
    // Holds the removed application beyond the lock, because observers are told of it after it has
    // left m_running. It stays empty for an unknown pid, and then nobody is notified.
    std::optional<RunningApplication> gone;
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_running.size(); ++i) {
            if (m_running[i].pid == pid) {
                gone = m_running.takeAt(i);
                break;
            }
        }
        // No other application is promoted: the frontmost pid stays 0 until the next activate() or
        // active launch().
        if (m_frontmost == pid)
            m_frontmost = 0;
    }
    if (gone)
        notify(WorkspaceChange::Terminated, *gone);
}

void FakeWorkspace::setInstalled(const InstalledApplication &app)
{
    std::lock_guard lock(m_mutex);
    // An entry with the same identifier is replaced.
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

// Calls the observers from a copy of the map with the mutex released. An observer may therefore
// query the workspace or add and remove observers without deadlocking or invalidating the loop.
// They run in token order, which is the order of registration, and one added during the loop first
// hears of the next change.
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

QList<WindowListEntry> FakeWorkspace::onScreenWindows()
{
    std::lock_guard lock(m_mutex);
    // The call is counted even when no sequence is set.
    const int index = m_windowCalls++;
    if (m_windowSequence.isEmpty())
        return {};
    // The index is clamped to the last list: with two lists, successive calls answer lists 0, 1,
    // 1, 1.
    return m_windowSequence.value(qMin(index, int(m_windowSequence.size()) - 1));
}

qint64 FakeWorkspace::dragPasteboardChangeCount()
{
    std::lock_guard lock(m_mutex);
    return m_dragCount;
}

std::optional<double> FakeWorkspace::doubleClickInterval()
{
    std::lock_guard lock(m_mutex);
    return m_doubleClickInterval;
}

bool FakeWorkspace::holdsPseudoTerminalMaster(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    return m_terminalPids.contains(pid);
}

// These pids are kept apart from m_running: a pid need not be running to be added, and terminate()
// does not remove it.
void FakeWorkspace::setHoldsPseudoTerminalMaster(qint32 pid, bool holds)
{
    std::lock_guard lock(m_mutex);
    if (holds)
        m_terminalPids.insert(pid);
    else
        m_terminalPids.remove(pid);
}

std::optional<QDateTime> FakeWorkspace::launchDateForPid(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    auto it = m_launchDates.constFind(pid);
    if (it == m_launchDates.constEnd())
        return std::nullopt;
    return *it;
}

bool FakeWorkspace::openUrlWithApplication(const QUrl &url, const QString &bundleIdentifier, QString *error)
{
    std::lock_guard lock(m_mutex);
    // The request is recorded before the outcome is decided, so failed ones are listed too.
    m_openedWith.append({url, bundleIdentifier});
    if (m_openWithError.isEmpty())
        return true;
    // The caller may pass null when it does not want the text. On success the string is left
    // untouched.
    if (error)
        *error = m_openWithError;
    return false;
}

QString FakeWorkspace::defaultApplicationForUrlScheme(const QString &scheme)
{
    std::lock_guard lock(m_mutex);
    // An unknown scheme gives an empty string.
    return m_defaultApps.value(scheme);
}

bool FakeWorkspace::revealFile(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_revealed.append(path);
    return true;
}

bool FakeWorkspace::showFolder(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_shownFolders.append(path);
    return true;
}

QStringList FakeWorkspace::shownFolders() const
{
    std::lock_guard lock(m_mutex);
    return m_shownFolders;
}

void FakeWorkspace::setWindows(const QList<WindowListEntry> &windows)
{
    // A sequence of one list repeats for every call, even when that list is empty. The mutex is
    // taken in setWindowSequence().
    setWindowSequence({windows});
}

void FakeWorkspace::setWindowSequence(const QList<QList<WindowListEntry>> &sequence)
{
    std::lock_guard lock(m_mutex);
    m_windowSequence = sequence;
    // Restarting the count makes the next call answer the first list, so windowListCalls() counts
    // from the latest script.
    m_windowCalls = 0;
}

int FakeWorkspace::applicationForPidCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_applicationForPidCalls;
}

int FakeWorkspace::windowListCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_windowCalls;
}

void FakeWorkspace::setDragPasteboardChangeCount(qint64 count)
{
    std::lock_guard lock(m_mutex);
    m_dragCount = count;
}

void FakeWorkspace::setDoubleClickInterval(std::optional<double> seconds)
{
    std::lock_guard lock(m_mutex);
    m_doubleClickInterval = seconds;
}

void FakeWorkspace::setLaunchDate(qint32 pid, const QDateTime &date)
{
    std::lock_guard lock(m_mutex);
    m_launchDates.insert(pid, date);
}

void FakeWorkspace::setOpenWithApplicationError(const QString &error)
{
    std::lock_guard lock(m_mutex);
    m_openWithError = error;
}

QList<QPair<QUrl, QString>> FakeWorkspace::openedWithApplication() const
{
    std::lock_guard lock(m_mutex);
    return m_openedWith;
}

void FakeWorkspace::setDefaultApplication(const QString &scheme, const QString &bundleIdentifier)
{
    std::lock_guard lock(m_mutex);
    m_defaultApps.insert(scheme, bundleIdentifier);
}

QStringList FakeWorkspace::revealedFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_revealed;
}

} // namespace platform
