// The time from a button press (XTest, on an X connection of the benchmark's own) to the helper's
// message arriving in a universal monitor's block on the main thread: the helper's raw event, its
// pointer query, the socket and the main queue. Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_monitor

#include "Kes/capture/KesUniversalMonitor.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

constexpr int kWaitLimitMs = 10000;

void fakeButton(xcb_connection_t *conn, bool press)
{
    xcb_test_fake_input(conn, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    xcb_flush(conn);
}

// Runs the event loop until the block saw an event of that type; false after the limit.
bool waitFor(const std::optional<quint64> &seen, quint64 type)
{
    QElapsedTimer limit;
    limit.start();
    while (!(seen && *seen == type)) {
        if (limit.elapsed() > kWaitLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void BM_ButtonPressToMonitorBlock(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError(
            "DISPLAY is not set: run it with scripts/test-desktop.sh build/bin/bench_monitor");
        return;
    }
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        state.SkipWithError("cannot connect to the X display");
        return;
    }
    std::optional<quint64> seen;
    std::chrono::steady_clock::time_point arrived;
    auto monitor = KesUniversalMonitor::monitorWithMask((1u << 1) | (1u << 2), [&](quint64 type, qint64) {
        arrived = std::chrono::steady_clock::now();
        seen = type;
    });

    // The helper watches only some time after its launch: click until it reports.
    bool watching = false;
    for (int attempt = 0; attempt < 50 && !watching; ++attempt) {
        fakeButton(conn, true);
        fakeButton(conn, false);
        QElapsedTimer wait;
        wait.start();
        while (!(seen && *seen == 2) && wait.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        watching = seen && *seen == 2;
    }
    if (!watching) {
        xcb_disconnect(conn);
        state.SkipWithError("the event monitor reported no click");
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);

    std::vector<double> samplesUs;
    for (auto _ : state) {
        seen.reset();
        const auto pressed = std::chrono::steady_clock::now();
        fakeButton(conn, true);
        if (!waitFor(seen, 1)) {
            state.SkipWithError("a press did not arrive");
            break;
        }
        const double seconds = std::chrono::duration<double>(arrived - pressed).count();
        state.SetIterationTime(seconds);
        samplesUs.push_back(seconds * 1e6);
        fakeButton(conn, false);
        if (!waitFor(seen, 2)) {
            state.SkipWithError("a release did not arrive");
            break;
        }
    }
    if (!samplesUs.empty()) {
        std::sort(samplesUs.begin(), samplesUs.end());
        state.counters["median_us"] = samplesUs[samplesUs.size() / 2];
        state.counters["p90_us"] = samplesUs[samplesUs.size() * 9 / 10];
    }
    monitor.reset();
    xcb_disconnect(conn);
}
BENCHMARK(BM_ButtonPressToMonitorBlock)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
