/*
 * Starts the script runner process and serves framed requests from a socket that is already open.
 * A detached thread reads the socket, checks each frame and passes the request to the service with
 * a callback that remembers the call id. The main thread meanwhile runs the blocks that the
 * service posts to a queue. Replies leave through the shared Connection, whose lock keeps frames
 * whole. Once serving begins, control does not return to main: a closed socket, a send error or a
 * protocol violation ends the process directly.
 */
#include "ScriptRunner/KesScriptRunnerListener.h"

#include "ScriptRunner/KesScriptRunnerService.h"
#include "ScriptRunner/protocol/KesScriptRunnerInterface.h"

#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

namespace {

// The process's main queue: blocks run one at a time on the thread that drains it.
class MainQueue {
public:
    void post(std::function<void()> block)
    {
        {
            std::lock_guard lock(m_mutex);
            m_blocks.push_back(std::move(block));
        }
        m_ready.notify_one();
    }
    [[noreturn]] void drainForever()
    {
        for (;;) {
            std::function<void()> block;
            {
                std::unique_lock lock(m_mutex);
                // The condition covers spurious wakeups and blocks posted before the wait began.
                m_ready.wait(lock, [this] { return !m_blocks.empty(); });
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            // Runs with the mutex released, so a block can post further blocks without deadlocking
            // and other threads can post while it runs.
            block();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_blocks;
};

class Connection {
public:
    Connection(int fd, KesScriptRunnerListener::LogSink errorLog) : m_fd(fd), m_errorLog(std::move(errorLog))
    {}

    void send(std::uint32_t kind, std::uint64_t callId, const KesRunnerValue &payload)
    {
        const QByteArray frame = kesrunner::encodeMessage(kind, callId, payload);
        // Held until the whole frame is written, so replies sent from different threads cannot
        // interleave their bytes.
        std::lock_guard lock(m_writeMutex);
        qsizetype done = 0;
        // The socket may take only part of a frame: if 60 of 100 bytes go out first, done becomes
        // 60 and the next pass sends the remaining 40.
        while (done < frame.size()) {
            const ssize_t n =
                ::send(m_fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(0); // the application is gone: nobody waits for the answer
            done += n;
        }
    }

    // Callers rely on this not returning: readLoop dereferences the payload and the request right
    // after the checks that call it. Exit status 3 sets a violation apart from the 0 of a closed
    // connection.
    [[noreturn]] void violation(const QString &reason)
    {
        if (m_errorLog)
            m_errorLog(QStringLiteral("Protocol violation, closing the connection: %1").arg(reason));
        ::shutdown(m_fd, SHUT_RDWR);
        ::_exit(3);
    }

    int fd() const { return m_fd; }

private:
    int m_fd;
    std::mutex m_writeMutex;
    KesScriptRunnerListener::LogSink m_errorLog;
};

void readLoop(Connection &connection, KesScriptRunnerService &service)
{
    kesrunner::FrameDecoder decoder;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(0); // the application closed its end (or ended): nothing more to serve
        // One recv may bring part of a frame or several frames, so the inner loop takes out what
        // is complete before reading again.
        decoder.feed(buffer, std::size_t(n));
        while (auto frame = decoder.next()) {
            QString reason;
            const auto payload = kesrunner::decodeMessage(*frame, &reason);
            if (!payload)
                connection.violation(reason);
            switch (frame->kind) {
            case kesrunner::Ping:
                if (!kesrunner::isEmptyMap(*payload))
                    connection.violation(QStringLiteral("ping with a payload"));
                // The call id is copied because frame is gone by the next pass and the reply may
                // come later; the connection can be captured by reference because it is never
                // deleted.
                service.pingWithReply([&connection, callId = frame->callId](qint32 pid) {
                    connection.send(kesrunner::PingReply, callId, kesrunner::pingReplyValue(pid));
                });
                break;
            case kesrunner::Execute: {
                auto request = KesScriptRunnerRequest::unarchive(*payload, &reason);
                if (!request)
                    connection.violation(reason);
                service.executeRequest(
                    request, [&connection, callId = frame->callId](KesScriptRunnerResponsePtr response) {
                        connection.send(kesrunner::ExecuteReply, callId, response->archive());
                    });
                break;
            }
            case kesrunner::CrashPlease:
                service.crashPlease();
                break;
            default:
                connection.violation(QStringLiteral("message kind %1 is not a request").arg(frame->kind));
            }
        }
        // An empty next() does not by itself tell an unfinished frame from a failed decoder, hence
        // the separate check.
        if (decoder.failed())
            connection.violation(QStringLiteral("frame over the size limit"));
    }
}

} // namespace

int KesScriptRunnerListener::run(int socketFd, KesScriptEnginePtr engine, LogSink debugLog, LogSink errorLog)
{
    static MainQueue mainQueue; // lives until the process ends, like the threads that use it
    // Neither object is deleted, since the detached thread and pending callbacks use them until
    // the process ends. The connection copies errorLog first; the service then takes it by move.
    auto *connection = new Connection(socketFd, errorLog);
    auto *service = new KesScriptRunnerService(
        std::move(engine), [](std::function<void()> block) { mainQueue.post(std::move(block)); },
        std::move(debugLog), std::move(errorLog));
    std::thread([connection, service] { readLoop(*connection, *service); }).detach();
    mainQueue.drainForever();
}

int KesScriptRunnerMain(int argc, char **argv, KesScriptEnginePtr engine)
{
    // The runner serves exactly one application: it dies with it, even when that one is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pid_t expectedParent = 0;
    // Stopping one short of argc guarantees that a value follows the option. Text that is not a
    // number gives 0, which skips the parent check below.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--parent-pid") == 0)
            expectedParent = pid_t(std::atoi(argv[i + 1]));
    // Must come after prctl: with --parent-pid 4242, a parent that died earlier shows up as a
    // different getppid(), and one that dies later triggers the signal.
    if (expectedParent > 0 && ::getppid() != expectedParent)
        return 0; // the application ended before the death signal was armed

    struct stat info {};
    if (::fstat(kScriptRunnerSocketFd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        std::fprintf(stderr, "%s: this program is started by Kestrix and cannot be run by itself\n",
                     argc > 0 ? argv[0] : "KestrixScriptRunner");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::openlog("Kestrix Script Runner", LOG_PID, LOG_USER);
    // Step lines are debug output: on only when the environment asks for it.
    const char *debug = std::getenv("KESTRIX_SCRIPT_RUNNER_DEBUG");
    // Unset, empty and "0" leave debug output off; any other value, even "false", turns it on.
    const bool debugEnabled = debug && *debug && std::strcmp(debug, "0") != 0;
    KesScriptRunnerListener::LogSink debugLog;
    if (debugEnabled)
        debugLog = [](const QString &line) {
            // The named array keeps the bytes alive for both calls below.
            const QByteArray utf8 = line.toUtf8();
            ::syslog(LOG_DEBUG, "[Runner] %s", utf8.constData());
            std::fprintf(stderr, "[Runner] %s\n", utf8.constData());
        };
    KesScriptRunnerListener::LogSink errorLog = [](const QString &line) {
        const QByteArray utf8 = line.toUtf8();
        ::syslog(LOG_ERR, "[Runner] %s", utf8.constData());
        std::fprintf(stderr, "[Runner] %s\n", utf8.constData());
    };
    return KesScriptRunnerListener::run(kScriptRunnerSocketFd, std::move(engine), std::move(debugLog),
                                        std::move(errorLog));
}
