#include "Kes/actions/KesScriptRunnerChannel.h"

#include "ScriptRunner/protocol/KesScriptRunnerInterface.h"
#include "XVKit/XVLog.h"

#include <QList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

std::shared_ptr<KesScriptRunnerChannel> KesScriptRunnerChannel::open(const QString &executablePath,
                                                                     EndHandler onEnd)
{
    int fds[2] = {-1, -1};
    const bool made = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
    if (!made)
        XVLogError(QStringLiteral("Cannot make the script runner's socket: %s"), std::strerror(errno));
    std::shared_ptr<KesScriptRunnerChannel> channel(
        new KesScriptRunnerChannel(fds[0], fds[1], executablePath, std::move(onEnd)));
    // The thread keeps the connection alive until its end has been handled.
    std::thread([channel] { channel->serve(); }).detach();
    return channel;
}

KesScriptRunnerChannel::KesScriptRunnerChannel(int fd, int childEnd, QString executablePath, EndHandler onEnd)
    : m_fd(fd), m_childEnd(childEnd), m_executablePath(std::move(executablePath)), m_onEnd(std::move(onEnd)),
      m_openedAt(std::chrono::steady_clock::now())
{}

KesScriptRunnerChannel::~KesScriptRunnerChannel()
{
    if (!m_fdClosed && m_fd >= 0)
        ::close(m_fd);
    if (m_childEnd >= 0)
        ::close(m_childEnd);
}

qint64 KesScriptRunnerChannel::childPid() const
{
    std::lock_guard lock(m_mutex);
    return m_childPid;
}

void KesScriptRunnerChannel::ping(std::function<void(qint32)> reply, ErrorHandler error)
{
    call(
        kesrunner::Ping, KesRunnerValue::Map{}, kesrunner::PingReply,
        [reply = std::move(reply)](const KesRunnerValue &value) {
            reply(*kesrunner::pidFromPingReply(value));
        },
        std::move(error));
}

void KesScriptRunnerChannel::execute(const KesScriptRunnerRequest &request,
                                     std::function<void(KesScriptRunnerResponsePtr)> reply,
                                     ErrorHandler error)
{
    call(
        kesrunner::Execute, request.archive(), kesrunner::ExecuteReply,
        [reply = std::move(reply)](const KesRunnerValue &value) {
            reply(KesScriptRunnerResponse::unarchive(value));
        },
        std::move(error));
}

void KesScriptRunnerChannel::crashPlease()
{
    write(kesrunner::encodeMessage(kesrunner::CrashPlease, 0, KesRunnerValue::Map{}));
}

void KesScriptRunnerChannel::call(std::uint32_t kind, const KesRunnerValue &payload, std::uint32_t replyKind,
                                  std::function<void(const KesRunnerValue &)> reply, ErrorHandler error)
{
    quint64 callId = 0;
    QString endedReason;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) {
            endedReason = m_endReason;
        } else {
            callId = m_nextCallId++;
            m_calls.insert(callId, Call{replyKind, std::move(reply), error});
        }
    }
    if (callId == 0) {
        if (error)
            error(endedReason);
        return;
    }
    // A write that fails leaves the call open: the end of the connection, which follows, answers it.
    write(kesrunner::encodeMessage(kind, callId, payload));
}

void KesScriptRunnerChannel::write(const QByteArray &frame)
{
    std::lock_guard lock(m_writeMutex);
    if (m_fdClosed || m_fd < 0)
        return;
    qsizetype done = 0;
    while (done < frame.size()) {
        const ssize_t n =
            ::send(m_fd, frame.constData() + done, std::size_t(frame.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::shutdown(m_fd, SHUT_RDWR); // the reader sees the end
            return;
        }
        done += n;
    }
}

bool KesScriptRunnerChannel::killRunner(qint32 pid)
{
    std::lock_guard lock(m_mutex);
    if (pid < 1 || m_childReaped || pid != m_childPid)
        return false;
    return m_task.sendSignal(SIGKILL);
}

void KesScriptRunnerChannel::invalidate()
{
    m_invalidateRequested = true;
    std::lock_guard lock(m_writeMutex);
    if (m_fd >= 0 && !m_fdClosed)
        ::shutdown(m_fd, SHUT_RDWR);
}

void KesScriptRunnerChannel::serve()
{
    if (m_fd < 0) {
        end(QString::fromLatin1(kInvalidated), true);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_task.setExecutableURL(QUrl::fromLocalFile(m_executablePath));
        m_task.setArguments({QString::fromLatin1(kKesScriptRunnerServiceName), QStringLiteral("--parent-pid"),
                             QString::number(::getpid())});
        m_task.addInheritedDescriptor(m_childEnd, kScriptRunnerSocketFd);
        KesErrorPtr error;
        if (m_task.launch({}, &error))
            m_childPid = m_task.processIdentifier();
        else
            XVLogError(QStringLiteral("Cannot launch the script runner: %@"),
                       error ? error->localizedDescription() : QString());
    }
    ::close(m_childEnd);
    m_childEnd = -1;
    if (childPid() == 0) {
        end(QString::fromLatin1(kInvalidated), true);
        return;
    }

    kesrunner::FrameDecoder decoder;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        decoder.feed(buffer, std::size_t(n));
        while (auto frame = decoder.next()) {
            QString violation;
            if (!dispatch(frame->kind, frame->callId, frame->payload, &violation)) {
                XVLogError(
                    QStringLiteral("The script runner broke the protocol (%@); closing its connection"),
                    violation);
                end(QString::fromLatin1(kInvalidated), true);
                return;
            }
        }
        if (decoder.failed()) {
            XVLogError(
                QStringLiteral("The script runner sent a frame over the size limit; closing its connection"));
            end(QString::fromLatin1(kInvalidated), true);
            return;
        }
    }
    if (m_invalidateRequested)
        end(QString::fromLatin1(kInvalidated), true);
    else
        end(QString::fromLatin1(kStoppedUnexpectedly), false);
}

bool KesScriptRunnerChannel::dispatch(std::uint32_t kind, std::uint64_t callId, const QByteArray &payload,
                                      QString *violation)
{
    if (kind != kesrunner::PingReply && kind != kesrunner::ExecuteReply) {
        *violation = QStringLiteral("message kind %1 is not an answer").arg(kind);
        return false;
    }
    const auto value = kesrunner::decodeMessage(kesrunner::Frame{kind, callId, payload}, violation);
    if (!value)
        return false;
    Call call;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_calls.find(callId);
        if (it == m_calls.end() || it->replyKind != kind) {
            *violation = QStringLiteral("answer to no open call");
            return false;
        }
        if (kind == kesrunner::PingReply) {
            // The runner must be the child this connection spawned: only that one may ever be killed.
            const auto pid = kesrunner::pidFromPingReply(*value);
            if (!pid || *pid != m_childPid) {
                *violation = QStringLiteral("ping answered with another process id");
                return false;
            }
        } else if (!KesScriptRunnerResponse::unarchive(*value, violation)) {
            return false;
        }
        call = std::move(*it);
        m_calls.erase(it);
    }
    if (call.reply)
        call.reply(*value);
    return true;
}

void KesScriptRunnerChannel::end(const QString &reason, bool invalidated)
{
    QList<Call> calls;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_endReason = reason;
        calls = m_calls.values();
        m_calls.clear();
    }
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    {
        std::lock_guard lock(m_mutex);
        if (m_childPid > 0 && !m_childReaped) {
            m_task.sendSignal(SIGKILL);
            m_task.waitForExit(std::chrono::seconds(5));
            m_childReaped = !m_task.isRunning();
        }
    }
    {
        std::lock_guard lock(m_writeMutex);
        if (m_fd >= 0 && !m_fdClosed) {
            ::close(m_fd);
            m_fdClosed = true;
        }
    }
    if (m_onEnd)
        m_onEnd(this, reason, invalidated);
    for (const auto &call : calls)
        if (call.error)
            call.error(reason);
}
