// The time from the helper's mouse-up message arriving on the main thread to a completed KesEvent (the
// target application and its element captured) at the end of a drag over the test application's text:
// the click detector's up step (one window-list check of the mouse filter), the turn of the main queue,
// and the event's capture (5 ms pause, the element at the press, its parents, the policy). The gesture is
// played with XTest on a connection of the benchmark's own, so the real helper reports it. Needs the test
// desktop:
//   scripts/test-desktop.sh build/bin/bench_capture

#include "Kes/capture/KesClickDetector.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesUniversalMonitor.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "XVKit/XVUIElement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitLimitMs = 10000;

class Recorder : public KesClickDetectorDelegate {
public:
    KesEventPtr last;
    Clock::time_point completed;
    bool clickDetectorSuppressMouseEvent() override { return false; }
    void clickDetectorDidDetectEvent(const KesEventPtr &event) override
    {
        completed = Clock::now();
        last = event;
    }
    void clickDetectorDidAbortHold() override {}
    void clickDetectorDidContinueSequence() override {}
};

void fake(xcb_connection_t *c, uint8_t type, uint8_t detail, int x = 0, int y = 0)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
                        int16_t(x), int16_t(y), 0);
    xcb_flush(c);
}

bool pumpUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > kWaitLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString testAppPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2) +
           QStringLiteral("/KestrixTestApp");
}

void BM_MouseUpToCompletedEvent(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError(
            "DISPLAY is not set: run it with scripts/test-desktop.sh build/bin/bench_capture");
        return;
    }
    QProcess app;
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start(testAppPath(),
              {QStringLiteral("--text"), QStringLiteral("the quick brown fox jumps over the lazy dog")});
    if (!app.waitForStarted(5000) ||
        !pumpUntil([&] { return app.canReadLine() || app.waitForReadyRead(10); })) {
        state.SkipWithError("the test application did not start");
        return;
    }
    XVUIElementRef text;
    pumpUntil([&] {
        text = XVUIElement::focusedElementForProcessIdentifier(qint32(app.processId()), 5);
        return text && !text->frame().isEmpty();
    });
    if (!text) {
        state.SkipWithError("the test application's text is not on the accessibility bus");
        return;
    }
    const QRectF frame = text->frame();
    const QPoint start = (frame.topLeft() + QPointF(15, 12)).toPoint();
    const QPoint end = start + QPoint(150, 2);

    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    Clock::time_point upArrived;
    bool upSeen = false;
    KesClickDetector::Environment env;
    env.makeMonitor = [&](quint64 mask, XVUniversalMonitorBlock block) {
        return KesUniversalMonitor::monitorWithMask(mask, [&, block](quint64 type, qint64 window) {
            if (type == 2) {
                upArrived = Clock::now();
                upSeen = true;
            }
            block(type, window);
        });
    };
    auto recorder = std::make_shared<Recorder>();
    KesClickDetector detector(env);
    detector.setDelegate(recorder);
    detector.setActive(true);

    auto gesture = [&] {
        // A click below the text first: a drag that starts on selected text would drag it away instead.
        fake(conn, XCB_MOTION_NOTIFY, 0, start.x(), start.y() + 60);
        pumpFor(30);
        fake(conn, XCB_BUTTON_PRESS, 1);
        fake(conn, XCB_BUTTON_RELEASE, 1);
        pumpFor(700); // past the double-click interval
        fake(conn, XCB_MOTION_NOTIFY, 0, start.x(), start.y());
        pumpFor(50);
        fake(conn, XCB_BUTTON_PRESS, 1);
        pumpFor(30);
        for (int i = 1; i <= 5; ++i) {
            fake(conn, XCB_MOTION_NOTIFY, 0, start.x() + (end.x() - start.x()) * i / 5, end.y());
            pumpFor(20);
        }
        upSeen = false;
        recorder->last.reset();
        fake(conn, XCB_BUTTON_RELEASE, 1);
        return pumpUntil([&] { return upSeen && recorder->last; });
    };
    // The helper watches only some time after its launch.
    bool watching = false;
    for (int attempt = 0; attempt < 30 && !watching; ++attempt)
        watching = gesture();
    if (!watching) {
        state.SkipWithError("no event came from a drag over the text");
        xcb_disconnect(conn);
        return;
    }

    std::vector<double> samplesMs;
    for (auto _ : state) {
        if (!gesture()) {
            state.SkipWithError("a drag gave no event");
            break;
        }
        const double seconds = std::chrono::duration<double>(recorder->completed - upArrived).count();
        state.SetIterationTime(seconds);
        samplesMs.push_back(seconds * 1e3);
    }
    if (!samplesMs.empty()) {
        std::sort(samplesMs.begin(), samplesMs.end());
        state.counters["median_ms"] = samplesMs[samplesMs.size() / 2];
        state.counters["p90_ms"] = samplesMs[samplesMs.size() * 9 / 10];
    }
    detector.setActive(false);
    xcb_disconnect(conn);
    app.kill();
    app.waitForFinished(2000);
}
BENCHMARK(BM_MouseUpToCompletedEvent)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
