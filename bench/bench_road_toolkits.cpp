// Gesture to popup on screen in the toolkits whose accessibility trees are slow to read: a GTK 4 text
// view (double-click and triple-click on a word) and a Qt 6 line edit (double-click and a drag over two
// words). The built Kestrix (fresh home, shipped configuration) and the test application; the gesture
// is played with XTest on a connection of the benchmark's own, and the time runs from injecting the last
// release to the MapNotify of the popup window that a second connection, listening on the root window,
// sees. The drag moves up to its release, so the shipped FilterDelay is part of its time, as a user
// meets it. Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_road_toolkits

#include "BenchRoad.h"
#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <optional>
#include <vector>

namespace {

using benchroad::Clock;
using benchroad::fake;

enum Road { Gtk4DoubleClick, Gtk4TripleClick, QtLineDoubleClick, QtLineDrag };

void BM_ToolkitGestureToPopupMapped(benchmark::State &state)
{
    const auto road = Road(state.range(0));
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    const bool gtk4 = road == Gtk4DoubleClick || road == Gtk4TripleClick;
    kestest::TestApp::Options options;
    const QString words = QStringLiteral("alpha bravo charlie delta");
    if (gtk4) {
        options.toolkit = QStringLiteral("gtk4");
        options.text = words + QStringLiteral("\nsecond line of the text view");
    } else {
        options.line = words;
        options.focus = QStringLiteral("line");
    }
    kestest::TestApp app(options);
    kestest::KestrixProcess::Options kestrixOptions;
    kestrixOptions.keepOutput = false;
    kestest::KestrixProcess kestrix(kestrixOptions);
    if (!app.isReady() || !kestrix.start() || !kestrix.waitUntilReady()) {
        state.SkipWithError("Kestrix or the test application did not start");
        return;
    }
    const std::optional<QRectF> found =
        gtk4 ? benchroad::announcedFrame(app, QStringLiteral("text-frame"))
             : benchroad::accessibleFrame(app.pid(), QStringLiteral("Line"), QStringLiteral("AXTextField"));
    if (!found) {
        state.SkipWithError("the test application does not say where its text is");
        return;
    }
    const QRectF frame = *found;
    xcb_connection_t *player = xcb_connect(nullptr, nullptr);
    benchroad::RootWatch watch;

    // On the first word, "alpha", whatever the font.
    const int x = int(frame.left() + 14);
    const int y = gtk4 ? int(frame.top() + 10) : int(frame.center().y());
    const auto click = [&] {
        fake(player, XCB_BUTTON_PRESS, 1);
        fake(player, XCB_BUTTON_RELEASE, 1);
    };
    // One gesture; the time from injecting its last release to the popup's MapNotify, or none.
    const auto gestureAndTime = [&]() -> std::optional<double> {
        // A click away from the words clears the selection and dismisses an earlier popup; then the
        // popup window has faded and is unmapped again.
        fake(player, XCB_MOTION_NOTIFY, 0, int(frame.left() + 300), int(frame.top() + 150));
        click();
        kestest::pumpFor(2600);
        watch.drain();
        fake(player, XCB_MOTION_NOTIFY, 0, x, y);
        kestest::pumpFor(100);
        Clock::time_point released;
        if (road == QtLineDrag) {
            fake(player, XCB_BUTTON_PRESS, 1);
            for (int i = 1; i <= 10; ++i) {
                fake(player, XCB_MOTION_NOTIFY, 0, x + 10 * i, y);
                kestest::pumpFor(20);
            }
            released = Clock::now();
            fake(player, XCB_BUTTON_RELEASE, 1);
        } else {
            const int clicks = road == Gtk4TripleClick ? 3 : 2;
            for (int i = 1; i < clicks; ++i) {
                click();
                kestest::pumpFor(60);
            }
            fake(player, XCB_BUTTON_PRESS, 1);
            released = Clock::now();
            fake(player, XCB_BUTTON_RELEASE, 1);
        }
        const std::optional<Clock::time_point> mapped = watch.waitForMap(benchroad::popupWindowName(), 3000);
        if (!mapped)
            return std::nullopt;
        return benchroad::millisecondsBetween(released, *mapped);
    };

    std::vector<double> times;
    for (auto _ : state) {
        const std::optional<double> time = gestureAndTime();
        if (!time) {
            state.SkipWithError("no popup appeared");
            break;
        }
        state.SetIterationTime(*time / 1000);
        times.push_back(*time);
    }
    if (!times.empty()) {
        // The first gesture after start-up, in an application the program has not read before.
        state.counters["first_ms"] = times.front();
        state.counters["median_ms"] = benchroad::median(times);
    }
    xcb_disconnect(player);
    kestrix.stop();
}
BENCHMARK(BM_ToolkitGestureToPopupMapped)
    ->ArgName("road")
    ->Arg(Gtk4DoubleClick)
    ->Arg(Gtk4TripleClick)
    ->Arg(QtLineDoubleClick)
    ->Arg(QtLineDrag)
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
