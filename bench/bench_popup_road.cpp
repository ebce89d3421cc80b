// Mouse-up to popup on screen, the way a user meets it: the built Kestrix (fresh home, shipped
// configuration and built-in actions) and a test application; a drag over two words is played with
// XTest on a connection of the benchmark's own, and the time runs from injecting the release to the
// MapNotify of the popup window that a second connection, listening on the root window, sees (MapNotify
// carries no X timestamp, so both ends are monotonic times here). The shipped FilterDelay is part
// of what a user meets (median_ms); a second drag per iteration, held still past the delay before its
// release, times our own work alone (own_work_ms). The counters also give the start-up time to the
// scripting commands' bus name and the program's resident memory after the popups. Two paths: accessibility
// (the Qt test application on the bus) and the clipboard grab (the GTK test application off the bus, its text
// view never taking PRIMARY, so the shipped policy's Ctrl+C copy reads the selection and the user's clipboard
// is put back). Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_popup_road

#include "BenchRoad.h"
#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using benchroad::Clock;

/// range(0): 0 the accessibility path, 1 the clipboard grab.
void BM_MouseUpToPopupMapped(benchmark::State &state)
{
    const bool grab = state.range(0) == 1;
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    kestest::TestApp::Options options =
        kestest::TestApp::Options::selectedText(QStringLiteral("alpha bravo charlie delta"));
    if (grab) {
        options.toolkit = QStringLiteral("gtk");
        options.environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        options.extraArguments << QStringLiteral("--no-primary");
    }
    kestest::TestApp app(options);
    kestest::KestrixProcess::Options kestrixOptions;
    kestrixOptions.keepOutput = false;
    kestest::KestrixProcess kestrix(kestrixOptions);
    QElapsedTimer startUp;
    startUp.start();
    if (!app.isReady() || !kestrix.start() || !kestrix.waitUntilReady()) {
        state.SkipWithError("Kestrix or the test application did not start");
        return;
    }
    state.counters["startup_ms"] = double(startUp.elapsed());

    xcb_connection_t *player = xcb_connect(nullptr, nullptr);
    benchroad::RootWatch watch;
    const double filterDelayMs = benchroad::shippedFilterDelayMs();

    const std::optional<QRectF> found = benchroad::textFrame(app, !grab);
    if (!found) {
        state.SkipWithError("the test application does not say where its text edit is");
        return;
    }
    const QRectF frame = *found;

    // One drag over the words, released `pauseMs` after its last movement; the time from injecting the
    // release to the popup's MapNotify, or none.
    const auto dragAndTime = [&](int pauseMs) -> std::optional<double> {
        Clock::time_point released;
        const std::optional<Clock::time_point> mapped =
            benchroad::dragOverWords(player, watch, frame, pauseMs, &released);
        if (!mapped)
            return std::nullopt;
        return benchroad::millisecondsBetween(released, *mapped);
    };

    // The movement gate waits FilterDelay from the gesture's last drag movement. A user's drag moves up
    // to the release, so the whole wait falls after it: that is the time a user meets. Released 50 ms
    // after its last movement (beyond the delay's end) the gate has nothing left to wait, and the time is
    // our own work alone.
    std::vector<double> times, ownTimes;
    for (auto _ : state) {
        const std::optional<double> flowing = dragAndTime(0);
        const std::optional<double> held = flowing ? dragAndTime(int(filterDelayMs) + 50) : std::nullopt;
        if (!flowing || !held) {
            state.SkipWithError("no popup appeared");
            break;
        }
        state.SetIterationTime(*flowing / 1000);
        times.push_back(*flowing);
        ownTimes.push_back(*held);
    }
    if (!times.empty()) {
        // The first selection after start-up, in an application the program has not read before.
        state.counters["first_ms"] = times.front();
        state.counters["median_ms"] = benchroad::median(times);
        state.counters["own_work_ms"] = benchroad::median(ownTimes);
    }
    // Resident memory after the popups, from the program's own status file.
    QFile status(QStringLiteral("/proc/%1/status").arg(kestrix.pid()));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                state.counters["rss_mb"] = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    state.counters["filter_delay_ms"] = filterDelayMs;
    xcb_disconnect(player);
    kestrix.stop();
}
BENCHMARK(BM_MouseUpToPopupMapped)
    ->ArgName("grab")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
