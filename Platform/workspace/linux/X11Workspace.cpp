/*
 * Implements the workspace on X11 by joining window properties, /proc and desktop entries. Direct
 * questions run on the workspace's main connection under a mutex, and a snapshot of the client
 * list turns windows into one entry per process. The first observer starts a watcher thread with
 * its own connection, which takes a new snapshot whenever the root's properties change or a listed
 * process ends. It compares that with the previous snapshot and queues the differences on the main
 * queue, where the shared hub calls the observers. Launching, settings, drag counts and press
 * order are handed to the neighbouring helpers.
 */
#include "Platform/workspace/linux/X11Workspace.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/workspace/linux/ApplicationIdentity.h"
#include "Platform/workspace/linux/DesktopEntryIndex.h"
#include "Platform/workspace/linux/GioApplications.h"
#include "Platform/workspace/linux/PseudoTerminalCheck.h"
#include "Platform/workspace/linux/X11DragSelectionCounter.h"
#include "Platform/workspace/linux/X11PressOrderTracker.h"
#include "Platform/workspace/linux/X11Settings.h"
#include "Platform/workspace/linux/X11WindowList.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// An atom stays None when its intern request got no reply.
struct Atoms {
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;
};

// Sends the five requests together and then reads the replies, for one round trip in all. The
// names, the array slots and the fields of Atoms have to keep the same order.
Atoms internAtoms(xcb_connection_t *c)
{
    const char *names[] = {"_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_GTK_APPLICATION_ID",
                           "_KDE_NET_WM_DESKTOP_FILE"};
    xcb_intern_atom_cookie_t cookies[5];
    for (int i = 0; i < 5; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(strlen(names[i])), names[i]);
    xcb_atom_t atoms[5] = {};
    for (int i = 0; i < 5; ++i) {
        if (auto *reply = xcb_intern_atom_reply(c, cookies[i], nullptr)) {
            atoms[i] = reply->atom;
            free(reply);
        }
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};
}

// The value of a property as bytes; empty when it is missing or of the wrong format.
QByteArray propertyBytes(xcb_connection_t *c, xcb_get_property_cookie_t cookie, uint8_t format)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return {};
    QByteArray bytes;
    // The caller's format is checked because the request accepts any type. A property with other
    // item sizes would be misread by windowList() and cardinal().
    if (reply->format == format && reply->type != XCB_ATOM_NONE)
        bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply)); // in bytes
    free(reply);
    return bytes;
}

// The limit counts 32-bit units, also for text: 1 asks for 4 bytes, 256 for up to 1024 bytes.
xcb_get_property_cookie_t askProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t atom,
                                      uint32_t longs)
{
    return xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
}

// Takes four bytes per window and ignores an incomplete rest, so 10 bytes give two windows. The
// copy through memcpy avoids assuming that the buffer is aligned.
QList<xcb_window_t> windowList(const QByteArray &bytes)
{
    QList<xcb_window_t> windows;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        xcb_window_t w;
        memcpy(&w, bytes.constData() + i, 4);
        windows.append(w);
    }
    return windows;
}

// Returns 0 for "no usable value": too few bytes, or a number beyond the signed 32-bit range.
// Callers treat a pid of 0 as unknown.
qint32 cardinal(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return 0;
    uint32_t value;
    memcpy(&value, bytes.constData(), 4);
    return value > uint32_t(INT32_MAX) ? 0 : qint32(value);
}

QString firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

// A process that has ended but not been reaped still has its /proc entry; it is no longer running.
bool processIsRunning(qint32 pid)
{
    const QString stat = firstLine(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    // For "42 (a) b) S 1" the last parenthesis ends the name, and the state letter stands two
    // characters after it.
    const qsizetype close = stat.lastIndexOf(u')'); // the name may itself hold ')' or spaces
    if (close < 0 || close + 2 >= stat.size())
        return false;
    const QChar state = stat.at(close + 2);
    return state != u'Z' && state != u'X';
}

QString localHostName()
{
    char name[256] = {};
    // The last byte of the zeroed buffer is held back, so the name is terminated even when it is
    // cut.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

// A window that names no machine counts as local, and so does any window when our own host name
// cannot be read.
bool isLocalMachine(const QString &machine)
{
    if (machine.isEmpty())
        return true;
    const QString host = localHostName();
    return host.isEmpty() || machine == host;
}

// The process's start from /proc: its start time in clock ticks after boot, and the boot time.
std::optional<QDateTime> processStartDate(qint32 pid)
{
    const QString stat = firstLine(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(u')');
    if (stat.isEmpty() || close < 0)
        return std::nullopt;
    // Fields after the name start with the state, field 3; the start time is field 22.
    const QStringList fields = stat.mid(close + 2).split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields.at(19).toULongLong(&ok);
    const long hertz = sysconf(_SC_CLK_TCK);
    if (!ok || hertz <= 0)
        return std::nullopt;
    QFile procStat(QStringLiteral("/proc/stat"));
    if (!procStat.open(QIODevice::ReadOnly))
        return std::nullopt;
    qint64 bootTime = -1;
    while (!procStat.atEnd()) {
        const QByteArray line = procStat.readLine(4096);
        if (line.startsWith("btime "))
            bootTime = line.mid(6).trimmed().toLongLong();
    }
    if (bootTime < 0)
        return std::nullopt;
    // With a boot time of 1700000000 s, 12345 ticks and 100 ticks per second, the start is 123450
    // ms after boot, that is 1700000123450 ms since the epoch.
    return QDateTime::fromMSecsSinceEpoch(bootTime * 1000 + qint64(ticks) * 1000 / hertz, Qt::UTC);
}

struct Snapshot {
    QList<RunningApplication> apps; // one per process, in the order of the client list
    // Can name a process that is missing from apps, when the active window is not in the client
    // list; 0 means unknown.
    qint32 activePid = 0;
};

// Reads the client list and the windows' properties in two pipelined rounds.
Snapshot takeSnapshot(xcb_connection_t *c, xcb_window_t root, const Atoms &atoms, DesktopEntryIndex &entries)
{
    Snapshot snapshot;
    if (atoms.clientList == XCB_ATOM_NONE)
        return snapshot;
    const auto listCookie = askProperty(c, root, atoms.clientList, 1 << 16);
    const auto activeCookie = askProperty(c, root, atoms.activeWindow, 1);
    const QList<xcb_window_t> windows = windowList(propertyBytes(c, listCookie, 32));
    const QList<xcb_window_t> active = windowList(propertyBytes(c, activeCookie, 32));
    const xcb_window_t activeWindow = active.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : active.first();

    // The active window is appended behind the clients when it is not one of them. An index at or
    // past windows.size() therefore marks it as asked for its pid alone.
    QList<xcb_window_t> asked = windows;
    if (activeWindow != XCB_WINDOW_NONE && !asked.contains(activeWindow))
        asked.append(activeWindow);
    struct Cookies {
        xcb_get_property_cookie_t pid, wmClass, gtk, kde, machine;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(size_t(asked.size()));
    for (xcb_window_t w : asked) {
        cookies.push_back({askProperty(c, w, atoms.wmPid, 1), askProperty(c, w, XCB_ATOM_WM_CLASS, 256),
                           askProperty(c, w, atoms.gtkApplicationId, 256),
                           askProperty(c, w, atoms.kdeDesktopFile, 256),
                           askProperty(c, w, XCB_ATOM_WM_CLIENT_MACHINE, 64)});
    }

    // Records which processes are listed already, so the first usable window of a process supplies
    // its facts and later ones add no second entry.
    std::map<qint32, qsizetype> indexOfPid;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const Cookies &k = cookies[size_t(i)];
        WindowFacts facts;
        facts.pid = cardinal(propertyBytes(c, k.pid, 32));
        const QByteArray wmClass = propertyBytes(c, k.wmClass, 8);
        facts.gtkApplicationId = QString::fromUtf8(propertyBytes(c, k.gtk, 8));
        facts.kdeDesktopFile = QString::fromUtf8(propertyBytes(c, k.kde, 8));
        const QString machine = QString::fromLocal8Bit(propertyBytes(c, k.machine, 8)).trimmed();
        // A window of another machine's client names a pid of that machine, not of ours.
        if (facts.pid <= 0 || !isLocalMachine(machine))
            continue;
        // This comes before the duplicate check, because the active window may be the second or
        // third window of a process that is already listed.
        if (asked[i] == activeWindow)
            snapshot.activePid = facts.pid;
        if (i >= windows.size() || indexOfPid.count(facts.pid))
            continue; // the process is listed already (or the active window is not a client)
        if (!processIsRunning(facts.pid))
            continue;
        // WM_CLASS holds the instance and the class, each ended by a zero byte; value() gives an
        // empty string when a part is missing.
        const QList<QByteArray> classParts = wmClass.split('\0');
        facts.wmInstance = QString::fromLocal8Bit(classParts.value(0));
        facts.wmClass = QString::fromLocal8Bit(classParts.value(1));
        facts.processName = firstLine(QStringLiteral("/proc/%1/comm").arg(facts.pid));
        facts.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(facts.pid)).symLinkTarget();
        indexOfPid.emplace(facts.pid, snapshot.apps.size());
        snapshot.apps.append(resolveApplication(facts, entries));
    }
    // A pid that made it into the list was checked in the loop. One that came from an unlisted
    // active window has not been, so it is checked here.
    if (snapshot.activePid != 0 && !indexOfPid.count(snapshot.activePid) &&
        !processIsRunning(snapshot.activePid))
        snapshot.activePid = 0;
    for (auto &app : snapshot.apps)
        app.active = app.pid == snapshot.activePid;
    return snapshot;
}

// Gives a descriptor that becomes readable when the process ends, or -1 when the system call fails
// or its number is not defined at build time.
int pidfdOpen(qint32 pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The observers, shared with the blocks queued on the main queue so that those outlive nothing.
struct ObserverHub {
    std::mutex mutex;
    // Ordered by token, so observers are called in the order in which they were added.
    std::map<int, Workspace::Observer> observers;
    int nextToken = 1;

    // Works on a copy so that no observer runs with the mutex held; an observer may therefore add
    // or remove observers itself without a deadlock. One added during the round is first called in
    // the next round.
    void deliver(WorkspaceChange change, const RunningApplication &app)
    {
        std::map<int, Workspace::Observer> copy;
        {
            std::lock_guard lock(mutex);
            copy = observers;
        }
        for (auto &[token, observer] : copy) {
            bool stillThere;
            {
                std::lock_guard lock(mutex);
                stillThere = observers.count(token) != 0;
            }
            if (stillThere) // an observer removed by an earlier one in this round is not called
                observer(change, app);
        }
    }
};

// Follows the desktop on a thread of its own: property changes of the root window (its client list and
// active window) read on a connection of its own, and the exit of every listed process through a pidfd.
class ChangeWatcher {
public:
    ChangeWatcher(std::shared_ptr<ObserverHub> hub, std::shared_ptr<DesktopEntryIndex> entries)
        : m_hub(std::move(hub)), m_entries(std::move(entries))
    {}

    // The thread uses the connection and the descriptors, so it is woken and joined before they
    // are released. After a failed start() there is no thread, and only what had been opened is
    // cleaned up.
    ~ChangeWatcher()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            (void)!write(m_wakeFd, &one, sizeof one);
            m_thread.join();
        }
        for (auto &[pid, fd] : m_pidfds)
            close(fd);
        if (m_wakeFd >= 0)
            close(m_wakeFd);
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    /// Connects and takes the first snapshot (which reports nothing), then follows changes.
    bool start()
    {
        // Written by the destructor to end the poll in run(), which otherwise waits without a time
        // limit.
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (m_wakeFd < 0 || xcb_connection_has_error(m_connection))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem)
            return false;
        m_root = it.data->root;
        m_atoms = internAtoms(m_connection);
        // The subscription precedes the first snapshot. A change that happens while the snapshot
        // is being read then still arrives as an event and leads to an update.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_last = takeSnapshot(m_connection, m_root, m_atoms, *m_entries);
        syncPidfds();
        // Started last: from here until the join, the connection, the last snapshot and the pidfds
        // are used by the thread alone.
        m_thread = std::thread([this] { run(); });
        return true;
    }

private:
    void run()
    {
        for (;;) {
            bool dirty = false;
            // The queue is emptied before waiting because xcb may already have read events from
            // the socket into memory, and poll() would not report those.
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                    if (notify->window == m_root &&
                        (notify->atom == m_atoms.clientList || notify->atom == m_atoms.activeWindow))
                        dirty = true;
                }
                free(event);
            }
            if (xcb_connection_has_error(m_connection))
                return; // the display went away: nothing more will change
            if (dirty) {
                // Several notices that arrived together are answered by a single update.
                update();
                continue; // the snapshot's round trips may have queued more events
            }

            std::vector<pollfd> fds;
            // The order is fixed: index 0 is the wake descriptor, index 1 the connection, and the
            // pidfds follow from index 2.
            fds.push_back({m_wakeFd, POLLIN, 0});
            fds.push_back({xcb_get_file_descriptor(m_connection), POLLIN, 0});
            for (auto &[pid, fd] : m_pidfds)
                fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The destructor asked for the end; this is tested first so that no further update
            // starts.
            if (fds[0].revents)
                return;
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents)
                    dirty = true; // a listed process ended
            }
            // When just the connection is readable nothing is done here; the next pass of the loop
            // reads its events. After a process exit the update drops the process and closes its
            // pidfd, which would otherwise stay readable and end every poll at once.
            if (dirty)
                update();
        }
    }

    // Compares the old and new snapshots by pid. If 10 and 20 were listed with 10 active, and now
    // 20 and 30 are with 30 active, the changes are Terminated 10, Launched 30 and Activated 30,
    // in that order.
    void update()
    {
        Snapshot next = takeSnapshot(m_connection, m_root, m_atoms, *m_entries);
        std::vector<std::pair<WorkspaceChange, RunningApplication>> changes;
        // Terminated means that the process left the list, which also happens when it closes its
        // last window and keeps running. The old entry is passed on, since the new snapshot has
        // none.
        for (const auto &old : m_last.apps) {
            if (std::none_of(next.apps.begin(), next.apps.end(),
                             [&](const auto &a) { return a.pid == old.pid; }))
                changes.emplace_back(WorkspaceChange::Terminated, old);
        }
        for (const auto &app : next.apps) {
            if (std::none_of(m_last.apps.begin(), m_last.apps.end(),
                             [&](const auto &a) { return a.pid == app.pid; }))
                changes.emplace_back(WorkspaceChange::Launched, app);
        }
        // Losing the active window reports nothing, and neither does an active process that is not
        // listed.
        if (next.activePid != m_last.activePid && next.activePid != 0) {
            for (const auto &app : next.apps) {
                if (app.pid == next.activePid)
                    changes.emplace_back(WorkspaceChange::Activated, app);
            }
        }
        // Replaced before syncPidfds(), which reads the list from m_last.
        m_last = std::move(next);
        syncPidfds();
        if (changes.empty())
            return;
        // The block holds the hub itself and not this watcher, so it can still run after the
        // watcher is gone.
        DispatchQueue::main()->async([hub = m_hub, changes = std::move(changes)] {
            for (const auto &[change, app] : changes)
                hub->deliver(change, app);
        });
    }

    // Moves the descriptors of processes that are still listed into a new map and opens the ones
    // that are lacking. Whatever remains in the old map belongs to processes that left the list
    // and is closed.
    void syncPidfds()
    {
        std::map<qint32, int> kept;
        for (const auto &app : m_last.apps) {
            auto it = m_pidfds.find(app.pid);
            if (it != m_pidfds.end()) {
                kept.emplace(*it);
                m_pidfds.erase(it);
            } else if (const int fd = pidfdOpen(app.pid); fd >= 0) {
                kept.emplace(app.pid, fd);
            }
        }
        for (auto &[pid, fd] : m_pidfds)
            close(fd);
        m_pidfds = std::move(kept);
    }

    std::shared_ptr<ObserverHub> m_hub;
    std::shared_ptr<DesktopEntryIndex> m_entries;
    // Separate from the workspace's connection, so that the direct questions do not mix with the
    // event queue read here.
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    Atoms m_atoms;
    int m_wakeFd = -1;
    Snapshot m_last;
    std::map<qint32, int> m_pidfds;
    std::thread m_thread;
};

// Answers from the X server where it can be reached. Without a display m_connection stays null and
// the window questions give empty or zero answers, while desktop entries, /proc and URL opening do
// not depend on it.
class X11Workspace final : public Workspace {
public:
    X11Workspace()
    {
        int screenNumber = 0;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(c);
            return;
        }
        m_connection = c;
        m_screen = screenNumber;
        m_root = it.data->root;
        m_atoms = internAtoms(c);
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(c, &m_ewmh);
        // Guards both the use of m_ewmh in onScreenWindows() and its release in the destructor.
        m_ewmhReady = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr) != 0;
    }

    ~X11Workspace() override
    {
        // Ends and joins the watcher thread before the rest is taken down.
        m_watcher.reset();
        if (m_ewmhReady)
            xcb_ewmh_connection_wipe(&m_ewmh);
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    QList<RunningApplication> runningApplications() override { return snapshot().apps; }

    qint32 frontmostPid() override
    {
        // Asked often (on every selection): two round trips instead of a whole snapshot.
        if (!m_connection)
            return 0;
        std::lock_guard lock(m_queryMutex);
        // The window has to be known before its properties can be requested, hence the first round
        // trip; the pid and machine requests share the second.
        const QList<xcb_window_t> active = windowList(
            propertyBytes(m_connection, askProperty(m_connection, m_root, m_atoms.activeWindow, 1), 32));
        if (active.isEmpty() || active.first() == XCB_WINDOW_NONE)
            return 0;
        const auto pidCookie = askProperty(m_connection, active.first(), m_atoms.wmPid, 1);
        const auto machineCookie = askProperty(m_connection, active.first(), XCB_ATOM_WM_CLIENT_MACHINE, 64);
        const qint32 pid = cardinal(propertyBytes(m_connection, pidCookie, 32));
        const QString machine =
            QString::fromLocal8Bit(propertyBytes(m_connection, machineCookie, 8)).trimmed();
        // Applies the same tests as takeSnapshot(): a pid from another machine or of an ended
        // process gives 0.
        if (pid <= 0 || !isLocalMachine(machine) || !processIsRunning(pid))
            return 0;
        return pid;
    }

    qint32 menuBarOwnerPid() override { return frontmostPid(); }

    std::optional<RunningApplication> applicationForPid(qint32 pid) override
    {
        if (pid <= 0)
            return std::nullopt;
        // Searches a fresh snapshot, so a process without a listed client window is not found even
        // though it runs.
        for (const auto &app : snapshot().apps) {
            if (app.pid == pid)
                return app;
        }
        return std::nullopt;
    }

    std::optional<InstalledApplication> installedApplication(const QString &bundleIdentifier) override
    {
        const QString id = sanitizedApplicationIdentifier(bundleIdentifier);
        // An identifier that sanitizing would change is refused, instead of being looked up under
        // a different name than the caller gave.
        if (id.isEmpty() || id != bundleIdentifier)
            return std::nullopt;
        const auto entry = m_entries->entryForId(id);
        if (!entry)
            return std::nullopt;
        return InstalledApplication{entry->id, entry->name, entry->iconName, entry->path, entry->categories};
    }

    QStringList installedApplicationsInCategory(const QString &category) override
    {
        return m_entries->idsInCategory(category);
    }

    QList<InstalledApplication> installedApplications() override
    {
        QList<InstalledApplication> apps;
        for (const DesktopEntry &entry : m_entries->allEntries()) {
            // Hidden entries are left out of this list, whereas installedApplication() applies no
            // such filter.
            if (!entry.noDisplay)
                apps.append({entry.id, entry.name, entry.iconName, entry.path, entry.categories});
        }
        return apps;
    }

    QIcon iconForBundleIdentifier(const QString &bundleIdentifier) override
    {
        const auto installed = installedApplication(bundleIdentifier);
        if (!installed || installed->iconName.isEmpty())
            return {};
        // An icon is given either as an absolute path, which must exist, or as a name that is
        // looked up in the icon theme.
        if (QDir::isAbsolutePath(installed->iconName))
            return QFileInfo::exists(installed->iconName) ? QIcon(installed->iconName) : QIcon();
        return QIcon::fromTheme(installed->iconName);
    }

    bool openUrl(const QUrl &url) override
    {
        if (!url.isValid() || url.isRelative())
            return false;
        const QString argument = url.toString(QUrl::FullyEncoded);
        if (argument.startsWith(u'-'))
            return false; // never an option of xdg-open
        // True means that xdg-open was started, not that it managed to open the URL. The URL is
        // passed as a single argument without a shell.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {argument});
    }

    QList<WindowListEntry> onScreenWindows() override
    {
        if (!m_connection || !m_ewmhReady)
            return {};
        std::lock_guard lock(m_queryMutex);
        QList<WindowListEntry> list;
        for (const X11WindowListEntry &entry : x11OnScreenWindows(m_connection, m_ewmh, m_screen))
            list.append({entry.window, entry.pid, entry.bounds, entry.layer});
        return list;
    }

    QList<WindowListEntry> onScreenWindowsAtLastPress() override
    {
        const QSet<xcb_window_t> opened = m_pressTracker.windowsMappedSinceLastPress();
        QList<WindowListEntry> list = onScreenWindows();
        // Window ids are valid across the whole server, so ids seen on the tracker's connection
        // can be compared with those listed on ours. The tracker's first answer is empty, which
        // leaves the list unfiltered.
        list.removeIf([&](const WindowListEntry &entry) { return opened.contains(entry.windowNumber); });
        return list;
    }

    qint64 dragPasteboardChangeCount() override { return m_dragCounter.changeCount(); }

    std::optional<double> doubleClickInterval() override
    {
        if (!m_connection)
            return std::nullopt;
        QByteArray data;
        {
            // Held for the round trips alone; the bytes are parsed after it is released.
            std::lock_guard lock(m_queryMutex);
            data = xsettingsData(m_connection, m_screen);
        }
        const auto ms = xsettingsInteger(data, QStringLiteral("Net/DoubleClickTime"));
        // Accepts 1 to 5000 ms and returns seconds, so 400 becomes 0.4. Missing settings end here
        // as well, because empty data yields no integer.
        if (!ms || *ms <= 0 || *ms > 5000)
            return std::nullopt;
        return *ms / 1000.0;
    }

    bool holdsPseudoTerminalMaster(qint32 pid) override { return processHoldsPseudoTerminalMaster(pid); }

    std::optional<QDateTime> launchDateForPid(qint32 pid) override
    {
        if (pid <= 0)
            return std::nullopt;
        return processStartDate(pid);
    }

    bool openUrlWithApplication(const QUrl &url, const QString &bundleIdentifier, QString *error) override
    {
        return gioOpenUrlWithApplication(url, bundleIdentifier, error);
    }

    QString defaultApplicationForUrlScheme(const QString &scheme) override
    {
        return gioDefaultApplicationForScheme(scheme);
    }

    bool revealFile(const QString &path) override
    {
        const QFileInfo info(path);
        if (!info.isAbsolute() || !info.exists())
            return false;
        // The file managers' common interface selects the file; without one, its folder opens.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // The method takes a list of URIs and a startup id, which is left empty.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
             << QString();
        // Blocks the caller for up to 2000 ms; an error or a timeout leads to the fallback below.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        return openUrl(QUrl::fromLocalFile(info.absolutePath()));
    }

    bool showFolder(const QString &path) override
    {
        const QFileInfo info(path);
        if (!info.isAbsolute() || !info.isDir())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
             << QString();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        // The path is a folder already, so the fallback opens it directly, unlike revealFile(),
        // which opens the parent.
        return openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }

    int addObserver(Observer observer) override
    {
        int token;
        {
            // The observer is registered before the watcher may start, so it is in place when the
            // first change is delivered. The lock is released before the start, which makes round
            // trips to the server.
            std::lock_guard lock(m_hub->mutex);
            token = m_hub->nextToken++;
            m_hub->observers.emplace(token, std::move(observer));
        }
        std::lock_guard lock(m_watcherMutex);
        if (!m_watcher && m_connection) {
            auto watcher = std::make_unique<ChangeWatcher>(m_hub, m_entries);
            // If the start fails the watcher is discarded and the next addObserver() tries again;
            // the token is valid either way.
            if (watcher->start())
                m_watcher = std::move(watcher);
        }
        return token;
    }

    void removeObserver(int token) override
    {
        std::lock_guard lock(m_hub->mutex);
        // An unknown token is ignored. The watcher keeps running even when the last observer goes.
        m_hub->observers.erase(token);
    }

private:
    // Takes m_queryMutex, which is not recursive, so a caller must not hold it already.
    Snapshot snapshot()
    {
        if (!m_connection)
            return {};
        std::lock_guard lock(m_queryMutex);
        return takeSnapshot(m_connection, m_root, m_atoms, *m_entries);
    }

    xcb_connection_t *m_connection = nullptr;
    int m_screen = 0;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    Atoms m_atoms;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
    X11DragSelectionCounter m_dragCounter;
    X11PressOrderTracker m_pressTracker;
    // Held during the queries on m_connection, so that the round trips of one question are not
    // interleaved with another's.
    std::mutex m_queryMutex;
    // Shared with the watcher, which resolves applications from the same index on its own thread.
    std::shared_ptr<DesktopEntryIndex> m_entries = std::make_shared<DesktopEntryIndex>();
    std::shared_ptr<ObserverHub> m_hub = std::make_shared<ObserverHub>();
    // Keeps two simultaneous addObserver() calls from starting two watchers.
    std::mutex m_watcherMutex;
    std::unique_ptr<ChangeWatcher> m_watcher;
};

} // namespace

std::shared_ptr<Workspace> makeX11Workspace()
{
    // Returns an object even when no display could be reached, so the result is not a sign that
    // X11 is available.
    return std::make_shared<X11Workspace>();
}

} // namespace platform
