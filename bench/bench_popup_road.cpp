// Mouse-up to popup on screen, the way a user meets it: the built Kestrix (fresh home, shipped
// configuration and built-in actions) and a test application; a gesture is played with XTest on a
// connection of the benchmark's own, and the time runs from injecting its last release to the MapNotify
// of the popup window that a second connection, listening on the root window, sees (MapNotify carries no
// X timestamp, so both ends are monotonic times here). Two gestures: a drag over two words and a
// double-click on a word. The shipped FilterDelay is part of what a user meets (median_ms); a second drag
// per iteration, held still past the delay before its release, times our own work alone (own_work_ms; a
// double-click has no such variant, since its delay counts from the release). first_extra_ms is what the
// first popup after start-up costs beyond the median. The counters also give the start-up time to the
// scripting commands' bus name and the program's resident memory after the popups. Three applications:
// the Qt test application on the accessibility bus, the GTK test application off the bus (its text view
// never taking PRIMARY, so the shipped policy's Ctrl+C copy reads the selection and the user's clipboard
// is put back) and the GTK test application on the bus. Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_popup_road

#include "BenchRoad.h"
#include "XVKit/XVUIElement.h"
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
using benchroad::fake;

/// The test applications a road reads.
enum class Target { QtAccessible = 0, GtkClipboard = 1, GtkAccessible = 2 };
/// The gestures: a drag over two words, a double-click on one.
enum class Gesture { Drag = 0, DoubleClick = 1 };

/// range(0): the application (Target); range(1): the gesture (Gesture).
void BM_MouseUpToPopupMapped(benchmark::State &state)
{
    const auto target = Target(state.range(0));
    const auto gesture = Gesture(state.range(1));
    const bool gtk = target != Target::QtAccessible;
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    kestest::TestApp::Options options =
        kestest::TestApp::Options::selectedText(QStringLiteral("alpha bravo charlie delta"));
    if (gtk)
        options.toolkit = QStringLiteral("gtk");
    if (target == Target::GtkClipboard) {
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

    const std::optional<QRectF> found = benchroad::textFrame(app, !gtk);
    if (!found) {
        state.SkipWithError("the test application does not say where its text edit is");
        return;
    }
    const QRectF frame = *found;
    const int y = int(frame.top() + 12);
    const int from = int(frame.left() + 2), to = int(frame.left() + 110);
    const int wx = int(frame.left()), wy = int(frame.top());

    // A click below the text clears the selection and dismisses an earlier popup; then the popup
    // window has faded and is unmapped again, and the double-click interval is over.
    const auto clear = [&] {
        fake(player, XCB_MOTION_NOTIFY, 0, wx + 300, wy + 150);
        fake(player, XCB_BUTTON_PRESS, 1);
        fake(player, XCB_BUTTON_RELEASE, 1);
        kestest::pumpFor(2600);
        watch.drain();
    };
    // The time from injecting the release to the popup's MapNotify, or none.
    const auto timeFromRelease = [&] {
        const auto released = Clock::now();
        fake(player, XCB_BUTTON_RELEASE, 1);
        const std::optional<Clock::time_point> mapped = watch.waitForMap(benchroad::popupWindowName(), 3000);
        return mapped ? std::optional<double>(benchroad::millisecondsBetween(released, *mapped))
                      : std::nullopt;
    };
    // One drag over the words, released `pauseMs` after its last movement.
    const auto dragAndTime = [&](int pauseMs) -> std::optional<double> {
        clear();
        fake(player, XCB_MOTION_NOTIFY, 0, from, y);
        kestest::pumpFor(100);
        fake(player, XCB_BUTTON_PRESS, 1);
        for (int i = 1; i <= 10; ++i) {
            fake(player, XCB_MOTION_NOTIFY, 0, from + (to - from) * i / 10, y);
            kestest::pumpFor(20);
        }
        kestest::pumpFor(pauseMs);
        return timeFromRelease();
    };
    // A double-click on "alpha" at a user's pace: 60 ms between the clicks, each held 30 ms.
    const auto doubleClickAndTime = [&]() -> std::optional<double> {
        clear();
        fake(player, XCB_MOTION_NOTIFY, 0, from + 12, y);
        kestest::pumpFor(100);
        fake(player, XCB_BUTTON_PRESS, 1);
        kestest::pumpFor(30);
        fake(player, XCB_BUTTON_RELEASE, 1);
        kestest::pumpFor(60);
        fake(player, XCB_BUTTON_PRESS, 1);
        kestest::pumpFor(30);
        return timeFromRelease();
    };

    // The movement gate waits FilterDelay from the gesture's last drag movement. A user's drag moves up
    // to the release, so the whole wait falls after it: that is the time a user meets. Released 50 ms
    // after its last movement (beyond the delay's end) the gate has nothing left to wait, and the time is
    // our own work alone. A double-click's wait counts from its release.
    std::vector<double> times, ownTimes;
    for (auto _ : state) {
        std::optional<double> time;
        if (gesture == Gesture::DoubleClick) {
            time = doubleClickAndTime();
        } else {
            time = dragAndTime(0);
            const std::optional<double> held = time ? dragAndTime(int(filterDelayMs) + 50) : std::nullopt;
            if (held)
                ownTimes.push_back(*held);
            else
                time.reset();
        }
        if (!time) {
            state.SkipWithError("no popup appeared");
            break;
        }
        state.SetIterationTime(*time / 1000);
        times.push_back(*time);
    }
    if (!times.empty()) {
        // The first selection after start-up, in an application the program has not read before.
        state.counters["first_ms"] = times.front();
        state.counters["median_ms"] = benchroad::median(times);
        state.counters["first_extra_ms"] = times.front() - benchroad::median(times);
        if (!ownTimes.empty())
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
// app: 0 the Qt application on the accessibility bus, 1 the GTK one off it (the clipboard grab), 2 the
// GTK one on it; gesture: 0 a drag, 1 a double-click.
BENCHMARK(BM_MouseUpToPopupMapped)
    ->ArgNames({"app", "gesture"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(16);

// Past both of the idle memory releases (7 s and 15 s after the start).
constexpr int kPastTheIdleReleasesMs = 17000;

/// The first popup once start-up's memory has gone back: each iteration starts the program afresh, leaves
/// it idle past its releases and times one drag in the Qt test application, from the injected release to
/// the popup's MapNotify (the shipped FilterDelay included).
void BM_FirstPopupAfterIdle(benchmark::State &state)
{
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    kestest::TestApp app(
        kestest::TestApp::Options::selectedText(QStringLiteral("alpha bravo charlie delta")));
    const std::optional<QRectF> frame = app.isReady() ? benchroad::textFrame(app, true) : std::nullopt;
    if (!frame) {
        state.SkipWithError("the test application did not start or does not say where its text edit is");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        kestest::KestrixProcess::Options options;
        options.keepOutput = false;
        kestest::KestrixProcess kestrix(options);
        if (!kestrix.start() || !kestrix.waitUntilReady()) {
            state.SkipWithError("Kestrix did not start");
            break;
        }
        kestest::pumpFor(kPastTheIdleReleasesMs);
        xcb_connection_t *player = xcb_connect(nullptr, nullptr);
        benchroad::RootWatch watch;
        Clock::time_point released;
        const std::optional<Clock::time_point> mapped =
            benchroad::dragOverWords(player, watch, *frame, 0, &released);
        xcb_disconnect(player);
        kestrix.stop();
        if (!mapped) {
            state.SkipWithError("no popup appeared");
            break;
        }
        const double ms = benchroad::millisecondsBetween(released, *mapped);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    if (!times.empty())
        state.counters["median_ms"] = benchroad::median(times);
}
BENCHMARK(BM_FirstPopupAfterIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
