/*
 * Launches a child process once, watches for its end and collects its status. launch turns the
 * settings into posix_spawn file actions and attributes, and on success records the pid and, where
 * possible, a pidfd. isRunning and waitForExit notice the end and pass it to reap, the one place
 * that calls waitpid and fills in the termination status and reason. After that m_reaped blocks
 * further waits and signals, because the pid may by then belong to another process.
 */
#include "XVKit/XVTask.h"

#include "XVKit/XVExtensions.h"

#include "Platform/foundation/StringFormat.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

KesErrorPtr launchError(int code, const QUrl &url)
{
    // A file URL is shown as a plain path, any other URL in full.
    const QString description =
        platform::format(QStringLiteral("Cannot launch \"%@\": %@"),
                         url.isLocalFile() ? url.toLocalFile() : url.toString(), qt_error_string(code));
    return KesError::make(XVPOSIXErrorDomain, code, {{KesLocalizedDescriptionKey, description}});
}

// Returns false so that a failing step in launch can report its error and leave in one statement.
bool fail(KesErrorPtr *error, int code, const QUrl &url)
{
    if (error)
        *error = launchError(code, url);
    return false;
}

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // Called by number, so no C library wrapper is needed. A result of -1 is not a launch error:
    // the task then watches the child with waitpid instead.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

/// Keeps a descriptor that must become 0, 1 or 2 away from 0..2 itself, so that the child's dup2 calls
/// cannot overwrite one source with another.
class SpawnSource {
public:
    explicit SpawnSource(int fd)
    {
        // With input 1 and output 0, a plain dup2 of 1 onto 0 would destroy the output's source
        // before it was copied to 1. Duplicates from 3 upwards avoid that. Only such a duplicate
        // is owned and closed here; a caller's own descriptor is left open.
        if (fd >= 0 && fd <= 2) {
            m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            m_owned = m_fd >= 0;
        } else {
            m_fd = fd;
        }
    }
    ~SpawnSource()
    {
        if (m_owned)
            ::close(m_fd);
    }
    SpawnSource(const SpawnSource &) = delete;
    SpawnSource &operator=(const SpawnSource &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_owned = false;
};

} // namespace

XVTask::XVTask(QUrl executableURL, QStringList arguments)
    : m_executableURL(std::move(executableURL)), m_arguments(std::move(arguments))
{}

XVTask::~XVTask()
{
    // Does not block: a child that has already ended is collected, but the destructor never waits
    // for a running one.
    if (m_launched && !m_reaped)
        reap(false);
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool XVTask::launch(const StandardStreams &streams, KesErrorPtr *error)
{
    // m_launched is set only after a successful spawn, so a launch that failed can be tried again.
    if (m_launched)
        return fail(error, EALREADY, m_executableURL);
    if (!m_executableURL.isLocalFile() || m_executableURL.toLocalFile().isEmpty())
        return fail(error, EINVAL, m_executableURL);

    const QByteArray path = QFile::encodeName(m_executableURL.toLocalFile());
    std::vector<QByteArray> argStorage;
    // By convention the first argument is the program's own path; m_arguments follow it.
    argStorage.push_back(path);
    for (const QString &argument : m_arguments)
        argStorage.push_back(argument.toUtf8());
    // The pointers refer to buffers owned by argStorage, so they are taken once it is complete,
    // and it must live until posix_spawn returns. The list ends with a null pointer, as exec
    // requires.
    std::vector<char *> argv;
    for (QByteArray &argument : argStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStorage;
    std::vector<char *> envp;
    // An empty map still counts as set and gives the child an empty environment; only an unset one
    // passes on this process's own.
    if (m_environment) {
        for (auto it = m_environment->cbegin(); it != m_environment->cend(); ++it)
            envStorage.push_back(it.key().toUtf8() + '=' + it.value().toUtf8());
        for (QByteArray &entry : envStorage)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    const SpawnSource input(streams.input), output(streams.output), errorStream(streams.error);
    const SpawnSource *sources[3] = {&input, &output, &errorStream};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added. The standard streams come first,
    // so an inherited descriptor that later lands on the number of a stream's source does no harm.
    for (int target = 0; target < 3; ++target) {
        if (sources[target]->fd() >= 0)
            posix_spawn_file_actions_adddup2(&actions, sources[target]->fd(), target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY,
                                             0);
    }
    // An inherited descriptor is copied above every target first, so that dup2 never meets its own
    // number (which would keep close-on-exec) or another source.
    int firstFree = 3;
    for (const auto &entry : m_inherited) {
        if (entry.second < 3) {
            posix_spawn_file_actions_destroy(&actions);
            return fail(error, EBADF, m_executableURL);
        }
        // Ends one above the highest target: targets 3 and 5 give 6, so the copies below are
        // numbered 6 or higher.
        firstFree = std::max(firstFree, entry.second + 1);
    }
    std::vector<int> inheritedCopies;
    for (const auto &entry : m_inherited) {
        const int copy = ::fcntl(entry.first, F_DUPFD_CLOEXEC, firstFree);
        if (copy < 0) {
            const int code = errno;
            for (int fd : inheritedCopies)
                ::close(fd);
            posix_spawn_file_actions_destroy(&actions);
            return fail(error, code, m_executableURL);
        }
        inheritedCopies.push_back(copy);
    }
    // The copies are close-on-exec, but dup2 clears that flag on the target, so only the targets
    // survive into the program.
    for (int i = 0; i < int(m_inherited.size()); ++i)
        posix_spawn_file_actions_adddup2(&actions, inheritedCopies[std::size_t(i)], m_inherited.at(i).second);
    // Nothing else of this process reaches the child: a descriptor that some other code opened without
    // close-on-exec would otherwise keep a pipe or socket of ours alive in every tool we start.
    for (int fd = 3; fd < firstFree; ++fd) {
        const bool target = std::any_of(m_inherited.cbegin(), m_inherited.cend(),
                                        [fd](const auto &entry) { return entry.second == fd; });
        if (!target)
            posix_spawn_file_actions_addclose(&actions, fd);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, firstFree);
    QByteArray directory;
    if (m_currentDirectoryURL) {
        if (!m_currentDirectoryURL->isLocalFile()) {
            for (int fd : inheritedCopies)
                ::close(fd);
            posix_spawn_file_actions_destroy(&actions);
            return fail(error, EINVAL, m_executableURL);
        }
        directory = QFile::encodeName(m_currentDirectoryURL->toLocalFile());
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    }

    // The child starts with default signal handling and an empty mask whatever this process ignores or
    // blocks (an ignored SIGPIPE or SIGTERM would otherwise be inherited through exec).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (m_startsProcessGroup) {
        // A group id of 0 makes the child the leader of a new group whose id equals its pid, which
        // is why reap and sendSignal can address the group as -m_pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(),
                                 m_environment ? envp.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own descriptors by now, so the parent's copies are closed whether or not
    // the spawn succeeded.
    for (int fd : inheritedCopies)
        ::close(fd);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0)
        return fail(error, rc, m_executableURL);

    m_launched = true;
    m_pid = pid;
    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0)
        ::fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
    return true;
}

bool XVTask::reap(bool block)
{
    // The leader is a zombie (or still running, for a blocking reap) here, so its group id is still
    // ours: nothing else can have been given that number.
    if (m_startsProcessGroup && m_killsProcessGroupAtExit && m_pid > 0)
        ::kill(-static_cast<pid_t>(m_pid), SIGKILL);
    int status = 0;
    pid_t result;
    do {
        // With WNOHANG a result of 0 means that the child is still running, and nothing is
        // recorded. A wait interrupted by a signal is repeated.
        result = ::waitpid(static_cast<pid_t>(m_pid), &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    m_reaped = true;
    if (result < 0) {
        // Someone else reaped the child (a SIGCHLD handler, SIGCHLD ignored): its status is lost.
        m_terminationStatus = -1;
        m_terminationReason = TerminationReason::Exit;
    } else if (WIFSIGNALED(status)) {
        // The status holds a signal number here, such as 9 for SIGKILL, so it can be told from
        // exit status 9 only by the reason.
        m_terminationStatus = WTERMSIG(status);
        m_terminationReason = TerminationReason::UncaughtSignal;
    } else {
        m_terminationStatus = WEXITSTATUS(status);
        m_terminationReason = TerminationReason::Exit;
    }
    return true;
}

bool XVTask::isRunning()
{
    if (!m_launched || m_reaped)
        return false;
    if (m_pidfd >= 0) {
        pollfd pfd{m_pidfd, POLLIN, 0};
        // A pidfd becomes readable when its process ends, so the blocking reap returns without a
        // real wait.
        if (::poll(&pfd, 1, 0) > 0)
            reap(true);
        return !m_reaped;
    }
    return !reap(false);
}

bool XVTask::waitForExit(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    // Also covers a task that was never launched or is already reaped: both return true at once.
    if (!isRunning())
        return true;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Recomputed on each pass, so interrupted or early wake-ups do not extend the timeout. It
        // is cut to whole milliseconds: with 0.6 ms left, poll gets 0 and the loop goes round
        // until the deadline has passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (m_pidfd >= 0) {
            pollfd pfd{m_pidfd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, std::max<int>(0, static_cast<int>(left.count())));
            if (ready > 0) {
                reap(true);
                return true;
            }
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return !isRunning();
        } else {
            if (reap(false))
                return true;
            if (left.count() > 0) {
                // Without a pidfd the child is checked about every 10 ms, or sooner when less time
                // is left.
                std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
                continue;
            }
        }
        if (Clock::now() >= deadline)
            return !isRunning();
    }
}

void XVTask::terminate()
{
    sendSignal(SIGTERM);
}

bool XVTask::sendSignal(int signal)
{
    // The pid test matters because kill with 0 would signal this process's own group.
    if (!m_launched || m_reaped || m_pid <= 0)
        return false;
    // A child that left its group (setsid) is still reached through its own pidfd below.
    const bool groupSignalled = m_startsProcessGroup && ::kill(-static_cast<pid_t>(m_pid), signal) == 0;
#ifdef SYS_pidfd_send_signal
    // The pidfd names this very child, not just its number. Success means that the signal reached
    // the group or the child; one of the two is enough.
    if (m_pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, m_pidfd, signal, nullptr, 0) == 0 || groupSignalled;
#endif
    return ::kill(static_cast<pid_t>(m_pid), signal) == 0 || groupSignalled;
}
