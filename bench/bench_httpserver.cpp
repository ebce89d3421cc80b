// "health" requests per second over kept-alive connections: 4 clients, each on its own thread with one
// connection to 127.0.0.1, send requests one after the other and wait for each answer. The route runs
// on the main thread, as in the program, so the main thread runs the Qt event loop while the
// benchmark runs on another.

#include "Kes/extensions/KesHttpServer.h"
#include "Kes/shell/KesHealthRoute.h"

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 4;
constexpr int kRequestsPerClientPerIteration = 50;
constexpr int kIterations = 40;
constexpr int kWaitMs = 5000;

// One kept-alive connection on the calling thread, used with blocking waits.
class BlockingClient {
public:
    bool connect(quint16 port)
    {
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        m_request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                    "\r\nOrigin: http://localhost:3000\r\n\r\n";
        return m_socket.waitForConnected(kWaitMs);
    }

    // Sends one request and reads its whole answer; false on any failure.
    bool roundTrip()
    {
        m_socket.write(m_request);
        if (!m_socket.waitForBytesWritten(kWaitMs))
            return false;
        QByteArray buffer;
        qsizetype expected = -1;
        while (expected < 0 || buffer.size() < expected) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(kWaitMs))
                return false;
            buffer += m_socket.readAll();
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (expected < 0 && headEnd >= 0) {
                const qsizetype field = buffer.indexOf("Content-Length: ");
                if (!buffer.startsWith("HTTP/1.1 200") || field < 0 || field > headEnd)
                    return false;
                const qsizetype valueStart = field + 16;
                expected = headEnd + 4 +
                           buffer.mid(valueStart, buffer.indexOf('\r', valueStart) - valueStart).toLongLong();
            }
        }
        return buffer.size() == expected;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_request;
};

// The client threads, started once so that their connections stay open across iterations.
class ClientPool {
public:
    explicit ClientPool(quint16 port)
    {
        for (int i = 0; i < kClients; ++i)
            m_threads.emplace_back([this, port] { run(port); });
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

    // Every client sends its share of requests; false when any request failed.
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
    void run(quint16 port)
    {
        BlockingClient client;
        bool healthy = client.connect(port);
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

void BM_HealthRequestsKeepAlive(benchmark::State &state)
{
    KesHttpServer server(0);
    server.registerHandler(QStringLiteral("health"), false,
                           std::make_shared<KesHealthRoute>(QDateTime::currentDateTimeUtc()));
    if (!server.start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    ClientPool clients(server.port());
    for (auto _ : state) {
        if (!clients.runRound()) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClientPerIteration);
}
BENCHMARK(BM_HealthRequestsKeepAlive)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The health answer reads the settings store on first use: keep it away from the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());

    QCoreApplication app(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::thread runner([&app] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int status = app.exec();
    runner.join();
    return status;
}
