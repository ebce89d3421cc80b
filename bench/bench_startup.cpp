// Start-up as a user and a tool meet it, timed from outside: the built Kestrix with a home of its own,
// from just before QProcess::start to (tray_ms) the ReparentNotify that docks its tray icon into the tray
// host (trayer, started here), seen on the root window, and to (health_ms) the first 200 answer of the
// local server's "health" route, found on the port the process itself listens on (other programs on the
// machine may hold the first ports of the range). warm:0 starts on a fresh home each iteration; warm:1
// starts a second time on a home a first start has just filled (its caches written), timing only the
// second. Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_startup

#include "BenchRoad.h"
#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSystemTrayIcon>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

using benchroad::Clock;

// The ports the process listens on over IPv4, from its socket descriptors and /proc/net/tcp.
QList<quint16> listeningPorts(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        // readlink itself: Qt would make the link's text ("socket:[inode]") into an absolute path.
        char target[64] = {};
        const ssize_t n =
            readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QByteArray text(target, n > 0 ? int(n) : 0);
        if (text.startsWith("socket:[") && text.endsWith(']'))
            inodes.insert(text.mid(8, text.size() - 9));
    }
    QList<quint16> ports;
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (inodes.isEmpty() || !tcp.open(QIODevice::ReadOnly))
        return ports;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local rem st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        if (fields.size() < 10 || fields[3] != "0A" || !inodes.contains(fields[9]))
            continue;
        const QByteArray local = fields[1];
        ports.append(quint16(local.mid(local.indexOf(':') + 1).toUInt(nullptr, 16)));
    }
    return ports;
}

// True when GET /health on the port answers 200.
bool healthAnswers(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const QByteArray request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (write(fd, request.constData(), size_t(request.size())) == request.size()) {
            char buffer[64] = {};
            QByteArray head;
            while (head.size() < 12) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                head.append(buffer, n);
            }
            ok = head.startsWith("HTTP/1.1 200");
        }
    }
    close(fd);
    return ok;
}

struct StartTimes {
    double trayMs = 0;
    double healthMs = 0;
};

// One start on home: both times, or none when either did not come within 20 s.
std::optional<StartTimes> timeOneStart(const QString &home, benchroad::RootWatch &watch)
{
    kestest::KestrixProcess::Options options;
    options.home = home;
    options.keepOutput = false;
    kestest::KestrixProcess kestrix(options);
    watch.drain();
    const auto started = Clock::now();
    if (!kestrix.start())
        return std::nullopt;
    const qint64 pid = kestrix.pid();
    const auto deadline = started + std::chrono::seconds(20);
    // The route is asked on a thread of its own, so that an answer kept waiting by a busy program never
    // delays reading the root window's events (which carry no time of their own).
    std::optional<Clock::time_point> answered;
    std::atomic<bool> running{true};
    std::thread asking([&] {
        while (running && Clock::now() < deadline) {
            for (const quint16 port : listeningPorts(pid)) {
                if (healthAnswers(port)) {
                    answered = Clock::now();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::optional<Clock::time_point> docked;
    while (!docked && Clock::now() < deadline && kestrix.isRunning())
        docked = watch.waitForReparent(pid, QStringLiteral("trayer"), 50);
    if (!docked)
        running = false;
    asking.join();
    // A start the benchmark stops half-way would leave a home that is not what a second start meets.
    kestrix.waitUntilReady();
    kestest::pumpFor(1500);
    kestrix.stop();
    if (!docked || !answered)
        return std::nullopt;
    return StartTimes{benchroad::millisecondsBetween(started, *docked),
                      benchroad::millisecondsBetween(started, *answered)};
}

void BM_StartToTrayAndHealth(benchmark::State &state)
{
    const bool warm = state.range(0) == 1;
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                  QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24")});
    if (!trayer.waitForStarted() ||
        !kestest::pumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000)) {
        state.SkipWithError("no tray host (install trayer: scripts/setup.sh)");
        return;
    }
    benchroad::RootWatch watch;
    std::vector<double> trayTimes, healthTimes;
    for (auto _ : state) {
        const QString home = kestest::makeTempDir();
        if (warm && !timeOneStart(home, watch)) {
            state.SkipWithError("the first start on the home did not come up");
            break;
        }
        const std::optional<StartTimes> times = timeOneStart(home, watch);
        QDir(home).removeRecursively();
        if (!times) {
            state.SkipWithError("no tray icon docked or no health answer");
            break;
        }
        state.SetIterationTime(times->trayMs / 1000);
        trayTimes.push_back(times->trayMs);
        healthTimes.push_back(times->healthMs);
    }
    state.counters["tray_ms"] = benchroad::median(trayTimes);
    state.counters["health_ms"] = benchroad::median(healthTimes);
    trayer.terminate();
    trayer.waitForFinished(3000);
}
BENCHMARK(BM_StartToTrayAndHealth)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
