// Mouse-up to popup on screen in a terminal, the road where the selection can only come from PRIMARY: the
// built Kestrix (fresh home, shipped configuration and built-in actions) and xterm, which is off the
// accessibility bus and takes PRIMARY when the user selects. A double-click on a word and a drag over two
// words are played with XTest on a connection of the benchmark's own; the time runs from injecting the
// (last) release to the MapNotify of the popup window that a second connection, listening on the root
// window, sees. The shipped FilterDelay is part of what a user meets (median_ms). own_work_ms is the part
// of the gesture that is our own work: for the drag, a second drag per iteration held still past the delay
// before its release; for the double-click, which has no movement to wait behind, the time beyond the
// delay. Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_road_primary

#include "BenchRoad.h"
#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"
#include "support/TestTerminal.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <optional>
#include <vector>

namespace {

using benchroad::Clock;
using benchroad::fake;

/// range(0): 0 a double-click on a word, 1 a drag over two words.
void BM_TerminalGestureToPopupMapped(benchmark::State &state)
{
    const bool drag = state.range(0) == 1;
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    kestest::TestTerminal::Options terminalOptions;
    terminalOptions.text = QStringLiteral("alpha beta gamma delta");
    kestest::TestTerminal terminal(terminalOptions);
    kestest::KestrixProcess::Options kestrixOptions;
    kestrixOptions.keepOutput = false;
    kestest::KestrixProcess kestrix(kestrixOptions);
    QElapsedTimer startUp;
    startUp.start();
    if (!terminal.isReady() || !kestrix.start() || !kestrix.waitUntilReady()) {
        state.SkipWithError("Kestrix or xterm did not start");
        return;
    }
    state.counters["startup_ms"] = double(startUp.elapsed());

    xcb_connection_t *player = xcb_connect(nullptr, nullptr);
    benchroad::RootWatch watch;
    const double filterDelayMs = benchroad::shippedFilterDelayMs();
    // "beta" is columns 6 to 9, "gamma" 11 to 15.
    const QPointF word = terminal.cellCenter(7);
    const QPointF from = terminal.cellCenter(6) - QPointF(2, 0);
    const QPointF to = terminal.cellCenter(15) + QPointF(2, 0);
    const QPointF away = terminal.origin() + QPointF(600, 400);

    const auto at = [&](QPointF p) {
        fake(player, XCB_MOTION_NOTIFY, 0, int(p.x()), int(p.y()));
    };
    // A click on the desktop beside the terminal dismisses an earlier popup; then its window has faded
    // and is unmapped again.
    const auto dismiss = [&] {
        at(away);
        fake(player, XCB_BUTTON_PRESS, 1);
        fake(player, XCB_BUTTON_RELEASE, 1);
        kestest::pumpFor(2600);
        watch.drain();
    };
    const auto timeToPopup = [&](Clock::time_point released) -> std::optional<double> {
        const std::optional<Clock::time_point> mapped = watch.waitForMap(benchroad::popupWindowName(), 3000);
        if (!mapped)
            return std::nullopt;
        return benchroad::millisecondsBetween(released, *mapped);
    };
    const auto doubleClickAndTime = [&]() -> std::optional<double> {
        dismiss();
        at(word);
        kestest::pumpFor(100);
        fake(player, XCB_BUTTON_PRESS, 1);
        kestest::pumpFor(40);
        fake(player, XCB_BUTTON_RELEASE, 1);
        kestest::pumpFor(80);
        fake(player, XCB_BUTTON_PRESS, 1);
        kestest::pumpFor(40);
        const auto released = Clock::now();
        fake(player, XCB_BUTTON_RELEASE, 1);
        return timeToPopup(released);
    };
    // One drag over the words, released pauseMs after its last movement.
    const auto dragAndTime = [&](int pauseMs) -> std::optional<double> {
        dismiss();
        at(from);
        kestest::pumpFor(100);
        fake(player, XCB_BUTTON_PRESS, 1);
        for (int i = 1; i <= 10; ++i) {
            at(from + (to - from) * i / 10);
            kestest::pumpFor(20);
        }
        kestest::pumpFor(pauseMs);
        const auto released = Clock::now();
        fake(player, XCB_BUTTON_RELEASE, 1);
        return timeToPopup(released);
    };

    std::vector<double> times, ownTimes;
    for (auto _ : state) {
        std::optional<double> flowing, own;
        if (drag) {
            flowing = dragAndTime(0);
            if (flowing)
                own = dragAndTime(int(filterDelayMs) + 50);
        } else {
            flowing = doubleClickAndTime();
            if (flowing)
                own = *flowing - filterDelayMs;
        }
        if (!flowing || !own) {
            state.SkipWithError("no popup appeared");
            break;
        }
        state.SetIterationTime(*flowing / 1000);
        times.push_back(*flowing);
        ownTimes.push_back(*own);
    }
    if (!times.empty()) {
        // The first selection after start-up, in a process the program has not read before.
        state.counters["first_ms"] = times.front();
        state.counters["median_ms"] = benchroad::median(times);
        state.counters["own_work_ms"] = benchroad::median(ownTimes);
    }
    state.counters["filter_delay_ms"] = filterDelayMs;
    xcb_disconnect(player);
    kestrix.stop();
}
BENCHMARK(BM_TerminalGestureToPopupMapped)
    ->ArgName("drag")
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
