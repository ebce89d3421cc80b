#pragma once

// Runs a child process to completion on the calling thread and hands back what it wrote. Input is fed
// from a utility-class global queue while both output streams are drained by a reading thread, so a full
// pipe never stalls the child; each stream keeps at most kOutputCapBytes (plus one chunk). A time-out or
// the caller's stop block asks the child to end with SIGTERM and forces it with SIGKILL kKillDelay later;
// a task that leads a process group of its own gets both signals group-wide, and what is left of the
// group is killed when the child ends.
// A grandchild that keeps the output pipes open is given kPipeCloseWait after the child ended.
//
// Every run method blocks until the child has ended; call them off the main thread.

#include "XVKit/XVTask.h"

#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class XVTaskUtils {
public:
    XVTaskUtils() = delete;

    using StopBlock = std::function<bool()>;

    static constexpr qsizetype kOutputCapBytes = 16777216;
    static constexpr std::chrono::milliseconds kPollInterval{50};
    static constexpr std::chrono::milliseconds kKillDelay{2000};
    static constexpr std::chrono::milliseconds kPipeCloseWait{2000};
    static constexpr double kShellTimeoutSeconds = 10.0;

    /// Launches the prepared task and waits for it. Input (when given, even empty) arrives through a pipe
    /// that is closed after it; without input the child reads /dev/null. A timeout of 0 or less means none;
    /// the stop block is asked on the calling thread about every kPollInterval. True when the task was
    /// launched, whatever its exit status; each stream's bytes, or none when it wrote nothing. False with
    /// the launch error otherwise. When given, outputCapped says whether either stream wrote more than
    /// the cap, so that what it holds is not the whole output.
    static bool runTask(XVTask &task, const std::optional<QByteArray> &inData,
                        std::optional<QByteArray> &outData, std::optional<QByteArray> &errData,
                        double timeout, const StopBlock &shouldStop, KesErrorPtr &error,
                        bool *outputCapped = nullptr);
    /// The same with text: input sent as UTF-8; each stream decoded as UTF-8 (none when the bytes are not
    /// valid UTF-8) and left untouched when the stream wrote nothing. Out-parameters may be null.
    static bool runTask(XVTask &task, const std::optional<QString> &inString,
                        std::optional<QString> *outString, std::optional<QString> *errString, double timeout,
                        const StopBlock &shouldStop, KesErrorPtr *error);

    /// The output text of a tool that was launched and exited with status 0; none otherwise, and none when
    /// it wrote nothing. No environment: the program's own.
    static std::optional<QString> runTool(const QUrl &executableURL,
                                          const std::optional<QStringList> &arguments = {},
                                          const std::optional<QMap<QString, QString>> &environment = {},
                                          const std::optional<QString> &inString = {}, double timeout = 0);

    /// The user's shell running the command line ("-l" first with the login flag, then "-c" and the
    /// line), with a time-out of kShellTimeoutSeconds.
    static std::optional<QString> shellRun(const QString &commandLine, bool loginShell);

    /// The file URL of $SHELL, made once per process. When SHELL is unset or empty: the user's login
    /// shell from the password database, else /bin/sh.
    static QUrl userShell();
    /// Replaces the cached shell (an empty URL goes back to the environment's on next use).
    static void setUserShellForTesting(const QUrl &shell);

    /// HOME, USER, LOGNAME and SHELL of the account the program runs as (the password database, asked
    /// once per process; an empty login shell is /bin/sh), for children whose environment is made from
    /// scratch. None when the account cannot be read.
    static QMap<QString, QString> accountEnvironment();
    /// Replaces the account's entries (none goes back to the password database's).
    static void setAccountEnvironmentForTesting(const std::optional<QMap<QString, QString>> &environment);

    /// "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", in search order.
    static QStringList executableSearchFolders();
    /// The first executable file of that name in the search folders; none for an empty name or one
    /// containing "/".
    static std::optional<QString> resolveExecutable(const QString &name);
    static std::optional<QString> resolveExecutable(const QString &name, const QStringList &folders);

    /// The command's path as the user's shell finds it; the name reaches the shell as one quoted word.
    static std::optional<QString> which(const QString &name, bool loginShell);
    /// The name as one word for a POSIX shell: in single quotes, each "'" written as '\''.
    static QString shellQuoted(const QString &word);
};
