// Resident memory of the running program, the way a user's system meets it: the built Kestrix (fresh home,
// shipped configuration and built-in actions) started and left idle, then again after a few popups, read
// from outside through /proc/<pid>/smaps_rollup (Rss, and Pss, which shares each mapped page among the
// processes that map it, so it moves with whatever else runs: a second instance halves the engine's share;
// and Anonymous, the heaps, stacks and written pages, which are the program's own whatever else runs).
// The event-monitor helper, a process of its own, is read the same way. Each repetition starts the program
// afresh, so run with --benchmark_repetitions for medians. Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_memory --benchmark_repetitions=5

#include "BenchRoad.h"
#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <optional>

namespace {

// Past the late memory release and collection start-up schedules, so that idle means idle.
constexpr int kIdleWaitMs = 25000;
constexpr int kPopups = 4;

struct Memory {
    double rssMb = 0;
    double pssMb = 0;
    double anonymousMb = 0;
};

std::optional<Memory> memoryOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (pid <= 0 || !rollup.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory memory;
    bool rss = false, pss = false, anonymous = false;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double mb = parts[1].toDouble() / 1024;
        if (parts[0] == "Rss:") {
            memory.rssMb = mb;
            rss = true;
        } else if (parts[0] == "Pss:") {
            memory.pssMb = mb;
            pss = true;
        } else if (parts[0] == "Anonymous:") {
            memory.anonymousMb = mb;
            anonymous = true;
        }
    }
    return rss && pss && anonymous ? std::optional<Memory>(memory) : std::nullopt;
}

/// The event-monitor helper the program started: its child of that executable.
qint64 monitorPid(qint64 parent)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, so read after its closing parenthesis.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.value(1).toLongLong() != parent)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                .symLinkTarget()
                .endsWith(QStringLiteral("/KestrixEventMonitor")))
            return pid;
    }
    return 0;
}

bool report(benchmark::State &state, qint64 pid, const QString &prefix)
{
    const std::optional<Memory> memory = memoryOf(pid);
    if (!memory)
        return false;
    state.counters[(prefix + QStringLiteral("rss_mb")).toStdString()] = memory->rssMb;
    state.counters[(prefix + QStringLiteral("pss_mb")).toStdString()] = memory->pssMb;
    state.counters[(prefix + QStringLiteral("anon_mb")).toStdString()] = memory->anonymousMb;
    return true;
}

/// range(0): 0 idle after start-up, 1 idle again after a few popups.
void BM_IdleMemory(benchmark::State &state)
{
    const bool popups = state.range(0) == 1;
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    for (auto _ : state) {
        std::optional<kestest::TestApp> app;
        if (popups) {
            app.emplace(kestest::TestApp::Options::selectedText(QStringLiteral("alpha bravo charlie delta")));
            if (!app->isReady()) {
                state.SkipWithError("the test application did not start");
                return;
            }
        }
        kestest::KestrixProcess::Options options;
        options.keepOutput = false;
        kestest::KestrixProcess kestrix(options);
        if (!kestrix.start() || !kestrix.waitUntilReady()) {
            state.SkipWithError("Kestrix did not start");
            return;
        }
        if (popups) {
            const std::optional<QRectF> frame = benchroad::textFrame(*app, true);
            if (!frame) {
                state.SkipWithError("the test application does not say where its text edit is");
                return;
            }
            xcb_connection_t *player = xcb_connect(nullptr, nullptr);
            benchroad::RootWatch watch;
            const int pauseMs = int(benchroad::shippedFilterDelayMs()) + 50;
            bool shown = true;
            for (int i = 0; i < kPopups && shown; ++i)
                shown = benchroad::dragOverWords(player, watch, *frame, pauseMs).has_value();
            // A click away dismisses the last popup before the wait for idle.
            benchroad::fake(player, XCB_MOTION_NOTIFY, 0, int(frame->left()) + 300, int(frame->top()) + 150);
            benchroad::fake(player, XCB_BUTTON_PRESS, 1);
            benchroad::fake(player, XCB_BUTTON_RELEASE, 1);
            xcb_disconnect(player);
            if (!shown) {
                state.SkipWithError("no popup appeared");
                return;
            }
        }
        kestest::pumpFor(kIdleWaitMs);
        if (!report(state, kestrix.pid(), QString())) {
            state.SkipWithError("the program's memory could not be read");
            return;
        }
        if (!report(state, monitorPid(kestrix.pid()), QStringLiteral("monitor_"))) {
            state.SkipWithError("the event monitor's memory could not be read");
            return;
        }
        state.SetIterationTime(1);
        kestrix.stop();
    }
}
BENCHMARK(BM_IdleMemory)->ArgName("popups")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
