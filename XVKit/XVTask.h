#pragma once

// One child process: an executable, its argument vector and optional environment, launched with
// posix_spawn and watched through a pidfd (waitpid polling where the kernel has no pidfd_open). The
// argument vector goes to the program as it stands; no shell sees it.
//
// A task is used from one thread. It is reaped as soon as its end is noticed, and signals go only to a
// child that has not been reaped, so they can never reach a recycled process id.

#include "Platform/foundation/KesError.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class XVTask {
public:
    enum class TerminationReason { Exit, UncaughtSignal };

    /// The descriptors that become the child's standard streams; -1 gives it /dev/null.
    struct StandardStreams {
        int input = -1;
        int output = -1;
        int error = -1;
    };

    XVTask() = default;
    XVTask(QUrl executableURL, QStringList arguments);
    ~XVTask();
    XVTask(const XVTask &) = delete;
    XVTask &operator=(const XVTask &) = delete;

    QUrl executableURL() const { return m_executableURL; }
    void setExecutableURL(const QUrl &url) { m_executableURL = url; }
    QStringList arguments() const { return m_arguments; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    /// The child's whole environment; none: the program's own.
    std::optional<QMap<QString, QString>> environment() const { return m_environment; }
    void setEnvironment(const std::optional<QMap<QString, QString>> &environment)
    {
        m_environment = environment;
    }

    /// The child's working folder; none: this process's.
    std::optional<QUrl> currentDirectoryURL() const { return m_currentDirectoryURL; }
    void setCurrentDirectoryURL(const std::optional<QUrl> &url) { m_currentDirectoryURL = url; }

    /// Starts the child as the leader of a process group of its own, so that signals reach what it
    /// starts in turn (a shell's commands) as well as the child itself.
    bool startsProcessGroup() const { return m_startsProcessGroup; }
    void setStartsProcessGroup(bool starts) { m_startsProcessGroup = starts; }
    /// With a group of its own: SIGKILL to whatever is left of the group once the child has ended, before
    /// it is reaped (the leader's id cannot be reused until then). For a run that was stopped.
    void setKillsProcessGroupAtExit(bool kills) { m_killsProcessGroupAtExit = kills; }

    /// Hands the child a descriptor of this process as descriptor childFd (3 or above), for a socket
    /// pair's other end; the child gets no other descriptor above 2.
    void addInheritedDescriptor(int parentFd, int childFd) { m_inherited.append({parentFd, childFd}); }

    /// Starts the child once. False with an error (XVPOSIXErrorDomain, the errno value as code) when the
    /// executable URL is not a file URL, the task was launched before, or the program cannot be started.
    bool launch(const StandardStreams &streams, KesErrorPtr *error = nullptr);

    /// The child's process id; 0 before launch.
    qint64 processIdentifier() const { return m_pid; }
    bool isRunning();
    /// Waits until the child ended or the timeout passed; true when it ended (it is reaped then).
    bool waitForExit(std::chrono::milliseconds timeout);
    /// Sends SIGTERM.
    void terminate();
    /// Sends the signal while the child has not been reaped (to its whole group when it leads one); false
    /// otherwise.
    bool sendSignal(int signal);

    /// The exit status, or the number of the signal that ended the child; 0 while it runs.
    int terminationStatus() const { return m_terminationStatus; }
    TerminationReason terminationReason() const { return m_terminationReason; }

private:
    bool reap(bool block);

    QUrl m_executableURL;
    QStringList m_arguments;
    std::optional<QMap<QString, QString>> m_environment;
    std::optional<QUrl> m_currentDirectoryURL;
    bool m_startsProcessGroup = false;
    bool m_killsProcessGroupAtExit = false;
    QList<QPair<int, int>> m_inherited;
    qint64 m_pid = 0;
    int m_pidfd = -1;
    bool m_launched = false;
    bool m_reaped = false;
    int m_terminationStatus = 0;
    TerminationReason m_terminationReason = TerminationReason::Exit;
};
