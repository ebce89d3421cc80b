// The time from the helper's mouse-up message arriving on the main thread to an event that is ready to
// present (discovery and the text analysis done; menu building, which depends on the user's actions, and
// the movement gate's wait excluded) after a double click on a word, on each of discovery's paths with the
// shipped configuration:
//   accessibility  the Qt test application's text by AT-SPI;
//   primary        xterm's PRIMARY selection (no accessibility text, no copy keys);
//   keygrab        the Qt test application under a "grab-pb" rule: Ctrl+C, the clipboard read, then
//                  restored.
// The gesture is played with XTest on a connection of the benchmark's own, so the real helper reports
// it. Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_pipeline

#include "Kes/capture/KesClickDetector.h"
#include "Kes/actions/KesEventPipeline.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/capture/KesUniversalMonitor.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVSystemQueries.h"
#include "XVKit/XVUIElement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitLimitMs = 10000;

// Runs the event loop until done() holds and tells whether it did within the limit. done() is
// tested before the clock, so a condition met during the last round still counts. It is called
// once per round, so it may do work of its own, as the xwininfo query in startTarget does.
bool pumpUntil(const std::function<bool()> &done, int limitMs = kWaitLimitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A wait that keeps delivering events; a plain sleep would hold up the monitor's messages and the
// timers behind them.
void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Sends one input event through XTest. Only a motion uses x and y, which are relative to the root
// window; for buttons, detail is the button number. The flush matters because xcb would otherwise
// keep the request in its buffer and the gesture would start late.
void fake(xcb_connection_t *c, uint8_t type, uint8_t detail, int x = 0, int y = 0)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
                        int16_t(x), int16_t(y), 0);
    xcb_flush(c);
}

// Fills the pipeline's presenter slot and draws nothing, since the measurement ends before
// presentation.
class Display final : public KesEventDisplaying {
public:
    void presentResolvedMenuNodes(const KesResolvedMenuNodeList &, const KesEventPtr &) override {}
};

// Joins the detector to the pipeline as the delegate of the former. The pipeline pointer is not
// owned and not checked, so it must be set before the detector is made active and must stay valid
// while events can arrive.
class Forwarder final : public KesClickDetectorDelegate {
public:
    KesEventPipeline *pipeline = nullptr;
    bool clickDetectorSuppressMouseEvent() override { return false; }
    void clickDetectorDidDetectEvent(const KesEventPtr &event) override { pipeline->processEvent(event); }
    void clickDetectorDidAbortHold() override {}
    void clickDetectorDidContinueSequence() override { pipeline->abandonCurrentEvent(); }
};

// Resolves the link to the running binary and swaps the last path part: /b/bin/bench_pipeline with
// the name KestrixTestApp gives /b/bin/KestrixTestApp. The working directory therefore does not
// matter.
QString besideThisBinary(const QString &name)
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2) +
           QLatin1Char('/') + name;
}

// Primary starts xterm. The other two start the same Qt application, and KeyGrab then adds a
// policy rule for it.
enum class Path { Accessibility, Primary, KeyGrab };

// Where the word to double-click is: the Qt test application's "bravo", or xterm's "yankee".
std::optional<QPoint> startTarget(Path path, QProcess &process)
{
    process.setStandardErrorFile(QProcess::nullDevice());
    if (path == Path::Primary) {
        const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        if (xterm.isEmpty())
            return std::nullopt;
        process.start(xterm,
                      {QStringLiteral("-geometry"), QStringLiteral("60x5+200+200"), QStringLiteral("-fn"),
                       QStringLiteral("fixed"), QStringLiteral("-title"),
                       QStringLiteral("kestrix-bench-terminal"), QStringLiteral("-e"), QStringLiteral("sh"),
                       QStringLiteral("-c"), QStringLiteral("printf 'zulu yankee xray\\n'; exec sleep 600")});
        if (!process.waitForStarted(5000))
            return std::nullopt;
        // Gives the terminal time to open its window and print the line before the window is
        // looked up.
        pumpFor(1500);
        // The client area starts inside openbox's frame: its own origin, by xwininfo.
        QProcess tool;
        tool.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                    QStringLiteral("kestrix-bench-terminal")});
        tool.waitForFinished(5000);
        // The search can print several window ids, one per line; the first is used.
        const QString window = QString::fromUtf8(tool.readAllStandardOutput()).trimmed().section('\n', 0, 0);
        // Once the window manager has put it in its frame.
        int x = 0, y = 0;
        // Each round runs xwininfo again and overwrites x and y, so the values kept come from the
        // last round. A relative Y above 0 means that the window now sits below a title bar, and
        // its absolute position is that of the framed window.
        pumpUntil([&] {
            tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
            tool.waitForFinished(5000);
            int relativeY = 0;
            for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
                const int value = line.section(':', 1).trimmed().toInt();
                if (line.contains(QStringLiteral("Absolute upper-left X:")))
                    x = value;
                if (line.contains(QStringLiteral("Absolute upper-left Y:")))
                    y = value;
                if (line.contains(QStringLiteral("Relative upper-left Y:")))
                    relativeY = value;
            }
            return relativeY > 0;
        });
        // Skips a 2-pixel inner border and seven 6-pixel character cells, then goes 3 pixels into
        // the next one: column 7 of "zulu yankee xray" is the "n" of "yankee". With x = 202 that
        // gives 202 + 2 + 42 + 3 = 249. Vertically, 2 + 6 lands within the first row.
        return QPoint(x + 2 + 6 * 7 + 3, y + 2 + 6);
    }
    process.start(besideThisBinary(QStringLiteral("KestrixTestApp")),
                  {QStringLiteral("--text"), QStringLiteral("alpha bravo charlie delta")});
    // The application's first output on its standard output is taken as the sign that it is up.
    if (!process.waitForStarted(5000) ||
        !pumpUntil([&] { return process.canReadLine() || process.waitForReadyRead(10); }))
        return std::nullopt;
    XVUIElementRef text;
    // The accessibility tree can lag behind the window, so the focused element is asked for again
    // until it has a frame with some area.
    pumpUntil([&] {
        text = XVUIElement::focusedElementForProcessIdentifier(qint32(process.processId()), 5);
        return text && !text->frame().isEmpty();
    });
    if (!text)
        return std::nullopt;
    // Position 8 with length 1 is the "a" of "bravo" in "alpha bravo charlie delta", counted from
    // 0, so the centre of its rectangle lies well inside the word.
    const QVariant bounds = text->parameterizedAttributeWithName(
        QStringLiteral("AXBoundsForRange"), QVariant::fromValue(platform::AXTextRange{8, 1}));
    if (bounds.typeId() != QMetaType::QRectF)
        return std::nullopt;
    // The rule names the application by the identifier of the running process, so it can be
    // written only after the start. It is the last step before the successful return: a start that
    // fails leaves no rule behind. The configuration is then reset so that the rule is taken up
    // before runPath builds the pipeline.
    if (path == Path::KeyGrab) {
        const QVariantMap rule{
            {QStringLiteral("Policy"), QStringLiteral("grab-pb")},
            {QStringLiteral("App"), QStringList{XVBundleIdentifierForPid(qint32(process.processId()))}}};
        XVDefaults::defaults().setObject(QVariantMap{{QStringLiteral("bench-grab-pb"), rule}},
                                         QStringLiteral("Policy"));
        KesConfig::resetForTesting();
    }
    return bounds.toRectF().center().toPoint();
}

// Measures one path: it starts the target, wires a real monitor and detector to a pipeline with
// two replaced steps, repeats the gesture until one works, then times the iterations. The
// callbacks hold references to the locals here, so the detector is switched off before the
// function ends.
void runPath(benchmark::State &state, Path path)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError(
            "DISPLAY is not set: run it with scripts/test-desktop.sh build/bin/bench_pipeline");
        return;
    }
    QProcess target;
    const std::optional<QPoint> word = startTarget(path, target);
    // On this early return the QProcess destructor ends whatever target did start.
    if (!word) {
        state.SkipWithError("the target application did not start or shows no text");
        return;
    }

    Clock::time_point upArrived;
    Clock::time_point ready;
    bool upSeen = false;
    bool readySeen = false;
    KesEventPipeline::Seams seams;
    // Runs the real analysis and reads the clock after it. An event without text does not count as
    // ready, so a click that selects nothing cannot stop the clock.
    seams.analyzeEvent = [&](const KesEventPtr &event) {
        const bool ok = KesIntelligence::analyzeEvent(event);
        if (ok && !event->selectedText().isEmpty()) {
            ready = Clock::now();
            readySeen = true;
        }
        return ok;
    };
    // What the menu would hold does not matter here: the clock stops before menu building.
    seams.buildMenu = [](const KesEventPtr &, KesMenuBuilder::Completion completion) {
        // Completes at once with an empty menu, so the event does not wait on menu building.
        completion({});
    };
    KesEventPipeline pipeline(nullptr, std::make_shared<Display>(), QList<KesMenuTransformerPtr>(), seams);
    auto forwarder = std::make_shared<Forwarder>();
    forwarder->pipeline = &pipeline;
    KesClickDetector::Environment env;
    env.makeMonitor = [&](quint64 mask, XVUniversalMonitorBlock block) {
        // The time is taken before the message is passed on, so the detector's own work is part of
        // the result. block is captured by value because the parameter is gone by the time
        // messages arrive.
        return KesUniversalMonitor::monitorWithMask(mask, [&, block](quint64 type, qint64 window) {
            if (type == 2) {
                upArrived = Clock::now();
                upSeen = true;
            }
            block(type, window);
        });
    };
    KesClickDetector detector(env);
    detector.setDelegate(forwarder);
    // Activation comes last, when the delegate and its pipeline are in place.
    detector.setActive(true);

    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    const auto gesture = [&] {
        fake(conn, XCB_MOTION_NOTIFY, 0, word->x(), word->y());
        pumpFor(50);
        fake(conn, XCB_BUTTON_PRESS, 1);
        fake(conn, XCB_BUTTON_RELEASE, 1);
        pumpFor(80);
        fake(conn, XCB_BUTTON_PRESS, 1);
        // The first click also sets upSeen and may set readySeen. Clearing both just before the
        // last release makes the wait below answer for the double click alone.
        upSeen = false;
        readySeen = false;
        fake(conn, XCB_BUTTON_RELEASE, 1);
        const bool done = pumpUntil([&] { return upSeen && readySeen; }, 3000);
        pumpFor(700); // past the double-click interval, and the restore after a grab
        return done;
    };
    bool watching = false;
    // Untimed tries until the whole chain responds, which also warms it up. A failed try takes
    // about 50 + 80 + 3000 + 700 ms, so 30 of them give up after roughly two minutes.
    for (int attempt = 0; attempt < 30 && !watching; ++attempt)
        watching = gesture();
    if (!watching) {
        state.SkipWithError("no event became ready after a double click on the word");
    } else {
        std::vector<double> samplesMs;
        for (auto _ : state) {
            if (!gesture()) {
                state.SkipWithError("a double click gave no ready event");
                break;
            }
            const double seconds = std::chrono::duration<double>(ready - upArrived).count();
            // The manual time, in seconds, covers only mouse-up to ready; the pauses inside
            // gesture() stay out of it.
            state.SetIterationTime(seconds);
            samplesMs.push_back(seconds * 1e3);
        }
        if (!samplesMs.empty()) {
            // Both counters index the sorted samples: with 15, the median is index 7 and the 90th
            // percentile index 15 * 9 / 10 = 13. The check for an empty list guards the indexing
            // when the first gesture fails.
            std::sort(samplesMs.begin(), samplesMs.end());
            state.counters["median_ms"] = samplesMs[samplesMs.size() / 2];
            state.counters["p90_ms"] = samplesMs[samplesMs.size() * 9 / 10];
        }
    }
    detector.setActive(false);
    xcb_disconnect(conn);
    // Takes away the key-grab rule and resets the configuration, so the next benchmark in this
    // process starts from the shipped rules.
    XVDefaults::defaults().removeObjectForKey(QStringLiteral("Policy"));
    KesConfig::resetForTesting();
    target.kill();
    target.waitForFinished(2000);
}

void BM_MouseUpToReady_Accessibility(benchmark::State &state)
{
    runPath(state, Path::Accessibility);
}
void BM_MouseUpToReady_Primary(benchmark::State &state)
{
    runPath(state, Path::Primary);
}
void BM_MouseUpToReady_KeyGrab(benchmark::State &state)
{
    runPath(state, Path::KeyGrab);
}
// The fixed count makes the library call the function once. Left to choose the count itself, it
// could call it several times, each with a new target application and new warm-up tries.
BENCHMARK(BM_MouseUpToReady_Accessibility)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseUpToReady_Primary)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseUpToReady_KeyGrab)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    KesConfig::resetForTesting();
    // The copy command on the key-grab path needs its key combination from this table.
    XVKeyCommander::sharedInstance().setKeyCombosWithDictionary(
        XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
