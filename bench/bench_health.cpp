// The running program's "health" route as a tool on this machine meets it: the built Kestrix (fresh
// home) is started beside two application windows (the Qt and the GTK test applications), as on a
// desktop in use, its local server found among the ports it listens on, and 4 clients, each on a
// thread of its own with one kept-alive connection, send requests one after the other and wait for each
// answer (items_per_second is requests per second). Two rows: plain HTTP/1.1 requests, and HTTP/1.0
// requests that ask "Connection: Keep-Alive", whose answers must say "Connection: keep-alive" for the
// client to send its next request on the same connection. Needs the test desktop (the session bus tells
// when the program is ready):
//   scripts/test-desktop.sh build/bench/bin/bench_health

#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int kClients = 4;
constexpr int kRequestsPerClientPerIteration = 250;
constexpr int kIterations = 20;
constexpr int kReceiveTimeoutSeconds = 5;

// One kept-alive connection on plain blocking sockets, so that the client's own cost stays small.
class HealthClient {
public:
    ~HealthClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    bool connect(quint16 port, bool http10)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return false;
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A server that neither answers nor closes fails the row instead of hanging it.
        const timeval timeout{kReceiveTimeoutSeconds, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
        m_request = http10 ? "GET /health HTTP/1.0\r\n" + host + "Connection: Keep-Alive\r\n\r\n"
                           : "GET /health HTTP/1.1\r\n" + host + "\r\n";
        m_http10 = http10;
        return true;
    }

    /// Sends one request and reads its whole answer; false on any failure, or when an HTTP/1.0 answer
    /// does not keep the connection.
    bool roundTrip()
    {
        if (send(m_fd, m_request.data(), m_request.size(), MSG_NOSIGNAL) != ssize_t(m_request.size()))
            return false;
        m_buffer.clear();
        qsizetype expected = -1;
        char chunk[8192];
        while (expected < 0 || m_buffer.size() < expected) {
            const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            m_buffer.append(chunk, got);
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (expected < 0 && headEnd >= 0) {
                const QByteArray head = m_buffer.first(headEnd + 2).toLower();
                if (!m_buffer.startsWith("HTTP/1.1 200 OK\r\n"))
                    return false;
                if (m_http10 && !head.contains("\r\nconnection: keep-alive\r\n"))
                    return false;
                const qsizetype field = head.indexOf("\r\ncontent-length: ");
                if (field < 0)
                    return false;
                const qsizetype valueStart = field + 18;
                expected = headEnd + 4 +
                           head.mid(valueStart, head.indexOf('\r', valueStart) - valueStart).toLongLong();
            }
        }
        return m_buffer.size() == expected;
    }

private:
    int m_fd = -1;
    bool m_http10 = false;
    std::string m_request;
    QByteArray m_buffer;
};

// The client threads, started once so that their connections stay open across iterations.
class ClientPool {
public:
    ClientPool(quint16 port, bool http10)
    {
        for (int i = 0; i < kClients; ++i)
            m_threads.emplace_back([this, port, http10] { run(port, http10); });
    }
    ~ClientPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            ++m_generation;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    /// Every client sends its share of requests; false when any request failed.
    bool runRound()
    {
        std::unique_lock lock(m_mutex);
        m_pending = kClients;
        ++m_generation;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_pending == 0; });
        return !m_failed;
    }

private:
    void run(quint16 port, bool http10)
    {
        HealthClient client;
        bool healthy = client.connect(port, http10);
        quint64 seen = 0;
        while (true) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_generation != seen; });
                seen = m_generation;
                if (m_stopping)
                    return;
            }
            for (int i = 0; healthy && i < kRequestsPerClientPerIteration; ++i)
                healthy = client.roundTrip();
            std::lock_guard lock(m_mutex);
            m_failed = m_failed || !healthy;
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    quint64 m_generation = 0;
    int m_pending = 0;
    bool m_failed = false;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

/// range(0): 0 HTTP/1.1, 1 HTTP/1.0 with "Connection: Keep-Alive".
void BM_RunningHealthRoute(benchmark::State &state)
{
    const bool http10 = state.range(0) == 1;
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    kestest::TestApp qtApp(kestest::TestApp::Options::selectedText(QStringLiteral("alpha")));
    kestest::TestApp::Options gtkOptions = kestest::TestApp::Options::selectedText(QStringLiteral("bravo"));
    gtkOptions.toolkit = QStringLiteral("gtk");
    kestest::TestApp gtkApp(gtkOptions);
    kestest::KestrixProcess::Options options;
    options.keepOutput = false;
    kestest::KestrixProcess kestrix(options);
    if (!qtApp.isReady() || !gtkApp.isReady() || !kestrix.start() || !kestrix.waitUntilReady()) {
        state.SkipWithError("Kestrix or a test application did not start");
        return;
    }
    const QList<quint16> ports = kestrix.listeningPorts();
    if (ports.isEmpty()) {
        state.SkipWithError("Kestrix listens on no port");
        return;
    }
    {
        ClientPool clients(ports.first(), http10);
        for (auto _ : state) {
            if (!clients.runRound()) {
                state.SkipWithError(http10 ? "a request failed or its answer did not keep the connection"
                                           : "a request failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClientPerIteration);
    kestrix.stop();
}
BENCHMARK(BM_RunningHealthRoute)
    ->ArgName("http10")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
