#pragma once

// One connection to a script-runner process: a socket pair, the runner started as a child with the
// other end as descriptor 3, and a reader thread that answers calls by their number. The child is
// spawned from the reader thread, which lives exactly as long as the connection: the runner's
// parent-death signal follows the thread that spawned it, so the runner dies with the connection or
// the application, never later. The connection ends when the runner's end closes ("stopped
// unexpectedly") or on a protocol violation or invalidate() ("connection invalidated"); at its end
// the child is killed and reaped, every open call gets its error handler, then the end handler runs.
// Calls and handlers may come from any thread; handlers run on the reader thread, outside every lock.

#include "ScriptRunner/protocol/KesScriptRunnerRequest.h"
#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"
#include "XVKit/XVTask.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class KesScriptRunnerChannel : public std::enable_shared_from_this<KesScriptRunnerChannel> {
public:
    using ErrorHandler = std::function<void(const QString &reason)>;
    /// The connection ended: its reason and whether it was invalidated (rather than the runner ending).
    using EndHandler =
        std::function<void(KesScriptRunnerChannel *channel, const QString &reason, bool invalidated)>;

    static constexpr const char *kStoppedUnexpectedly = "Script runner stopped unexpectedly";
    static constexpr const char *kInvalidated = "Script runner connection invalidated";

    /// Makes the socket pair and starts the reader thread, which launches the runner at executablePath.
    static std::shared_ptr<KesScriptRunnerChannel> open(const QString &executablePath, EndHandler onEnd);
    ~KesScriptRunnerChannel();

    void ping(std::function<void(qint32 pid)> reply, ErrorHandler error);
    void execute(const KesScriptRunnerRequest &request, std::function<void(KesScriptRunnerResponsePtr)> reply,
                 ErrorHandler error);
    void crashPlease();
    /// Sends SIGKILL (through the child's pidfd) when pid is the child this connection spawned and has
    /// not reaped; false otherwise.
    bool killRunner(qint32 pid);
    /// Closes the connection; its end follows on the reader thread.
    void invalidate();

    /// The spawned child's process id; 0 before the launch or when it failed.
    qint64 childPid() const;
    std::chrono::steady_clock::time_point openedAt() const { return m_openedAt; }

private:
    struct Call {
        std::uint32_t replyKind = 0;
        std::function<void(const KesRunnerValue &)> reply;
        ErrorHandler error;
    };

    KesScriptRunnerChannel(int fd, int childEnd, QString executablePath, EndHandler onEnd);
    void call(std::uint32_t kind, const KesRunnerValue &payload, std::uint32_t replyKind,
              std::function<void(const KesRunnerValue &)> reply, ErrorHandler error);
    void write(const QByteArray &frame);
    void serve();
    bool dispatch(std::uint32_t kind, std::uint64_t callId, const QByteArray &payload, QString *violation);
    void end(const QString &reason, bool invalidated);

    int m_fd;
    int m_childEnd;
    QString m_executablePath;
    EndHandler m_onEnd;
    std::chrono::steady_clock::time_point m_openedAt;

    mutable std::mutex m_mutex; // calls, the end state, the child
    QHash<quint64, Call> m_calls;
    quint64 m_nextCallId = 1;
    bool m_ended = false;
    QString m_endReason;
    XVTask m_task;
    qint64 m_childPid = 0;
    bool m_childReaped = false;
    std::atomic<bool> m_invalidateRequested{false};

    std::mutex m_writeMutex; // the socket's writing side and its closing
    bool m_fdClosed = false;
};
