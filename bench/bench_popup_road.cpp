// Mouse-up to popup on screen, the way a user meets it: the built Kestrix (fresh home, shipped
// configuration and built-in actions) and a test application; a drag over two words is played with
// XTest on a connection of the benchmark's own, and the time runs from injecting the release to the
// MapNotify of the popup window that a second connection, listening on the root window, sees (MapNotify
// carries no X timestamp, so both ends are monotonic times here). The shipped FilterDelay (0.1 s) is part
// of what a user meets (median_ms); a second drag per iteration, held still past the delay before its
// release, times our own work alone (own_work_ms). The counters also give the start-up time to the
// scripting commands' bus name and the program's resident memory after the popups. Two paths: accessibility
// (the Qt test application on the bus) and the clipboard grab (the GTK test application off the bus, its text
// view never taking PRIMARY, so the shipped policy's Ctrl+C copy reads the selection and the user's clipboard
// is put back). Needs the test desktop:
//   scripts/test-desktop.sh build/bin/bench_popup_road

#include "XVKit/XVUIElement.h"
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

using Clock = std::chrono::steady_clock;
constexpr double kFilterDelayMs = 100;

void fake(xcb_connection_t *c, uint8_t type, uint8_t detail, int x = 0, int y = 0)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
                        int16_t(x), int16_t(y), 0);
    xcb_flush(c);
}

QString windowName(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    QString name;
    if (reply) {
        name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply));
        free(reply);
    }
    return name;
}

/// Waits for the MapNotify of the popup window; the time it was read, or none after the limit.
std::optional<Clock::time_point> waitForPopupMap(xcb_connection_t *c, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const bool map = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = map ? reinterpret_cast<xcb_map_notify_event_t *>(event)->window : 0;
            free(event);
            if (map) {
                const auto seen = Clock::now();
                if (windowName(c, window) == QLatin1String("Kestrix Popup"))
                    return seen;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return std::nullopt;
}

/// The text edit's frame on screen: by accessibility, or as the GTK application announces it.
std::optional<QRectF> textFrame(kestest::TestApp &app, bool accessible)
{
    if (!accessible) {
        for (const QString &line : app.lines()) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 5 && parts[0] == QLatin1String("text-frame"))
                return QRectF(parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(),
                              parts[4].toDouble());
        }
        return std::nullopt;
    }
    XVUIElementRef text;
    kestest::pumpUntil(
        [&] {
            const XVUIElementRef element = XVUIElement::applicationElementForPid(qint32(app.pid()));
            if (!element)
                return false;
            element->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea")) {
                        text = e;
                        *stop = true;
                    }
                });
            return text != nullptr;
        },
        10000);
    return text ? std::optional<QRectF>(text->frame()) : std::nullopt;
}

/// range(0): 0 the accessibility path, 1 the clipboard grab.
void BM_MouseUpToPopupMapped(benchmark::State &state)
{
    const bool grab = state.range(0) == 1;
    if (!kestest::inTestDesktop()) {
        state.SkipWithError("run inside scripts/test-desktop.sh");
        return;
    }
    const QString program =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/Kestrix");
    kestest::TestApp::Options options =
        kestest::TestApp::Options::selectedText(QStringLiteral("alpha bravo charlie delta"));
    if (grab) {
        options.toolkit = QStringLiteral("gtk");
        options.environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        options.extraArguments << QStringLiteral("--no-primary");
    }
    kestest::TestApp app(options);
    const QString home = kestest::makeTempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    QProcess kestrix;
    kestrix.setProcessEnvironment(env);
    kestrix.setStandardOutputFile(QProcess::nullDevice());
    kestrix.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer startUp;
    startUp.start();
    kestrix.start(program, {});
    const bool ready = kestest::pumpUntil(
        [] {
            int status = 0;
            const QByteArray reply = kestest::runTool(
                QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("com.harrowind.kestrix")},
                &status);
            return status == 0 && reply.contains("true");
        },
        20000);
    if (!app.isReady() || !ready) {
        state.SkipWithError("Kestrix or the test application did not start");
        return;
    }
    state.counters["startup_ms"] = double(startUp.elapsed());

    xcb_connection_t *player = xcb_connect(nullptr, nullptr);
    xcb_connection_t *observer = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(observer)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(observer, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(observer);

    const std::optional<QRectF> found = textFrame(app, !grab);
    if (!found) {
        state.SkipWithError("the test application does not say where its text edit is");
        return;
    }
    const QRectF frame = *found;
    const int y = int(frame.top() + 12);
    const int from = int(frame.left() + 2), to = int(frame.left() + 110);
    const int wx = int(frame.left()), wy = int(frame.top());

    // One drag over the words, released `pauseMs` after its last movement; the time from injecting the
    // release to the popup's MapNotify, or none.
    const auto dragAndTime = [&](int pauseMs) -> std::optional<double> {
        // A click below the text clears the selection and dismisses an earlier popup; then the popup
        // window has faded and is unmapped again.
        fake(player, XCB_MOTION_NOTIFY, 0, wx + 300, wy + 150);
        fake(player, XCB_BUTTON_PRESS, 1);
        fake(player, XCB_BUTTON_RELEASE, 1);
        kestest::pumpFor(2600);
        while (xcb_generic_event_t *event = xcb_poll_for_event(observer))
            free(event);
        fake(player, XCB_MOTION_NOTIFY, 0, from, y);
        kestest::pumpFor(100);
        fake(player, XCB_BUTTON_PRESS, 1);
        for (int i = 1; i <= 10; ++i) {
            fake(player, XCB_MOTION_NOTIFY, 0, from + (to - from) * i / 10, y);
            kestest::pumpFor(20);
        }
        kestest::pumpFor(pauseMs);
        const auto released = Clock::now();
        fake(player, XCB_BUTTON_RELEASE, 1);
        const std::optional<Clock::time_point> mapped = waitForPopupMap(observer, 3000);
        if (!mapped)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(*mapped - released).count();
    };
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };

    // The movement gate waits FilterDelay from the gesture's last drag movement. A user's drag moves up
    // to the release, so the whole wait falls after it: that is the time a user meets. Released 50 ms
    // after its last movement (beyond the delay's end) the gate has nothing left to wait, and the time is
    // our own work alone.
    std::vector<double> times, ownTimes;
    for (auto _ : state) {
        const std::optional<double> flowing = dragAndTime(0);
        const std::optional<double> held = flowing ? dragAndTime(int(kFilterDelayMs) + 50) : std::nullopt;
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
        state.counters["median_ms"] = median(times);
        state.counters["own_work_ms"] = median(ownTimes);
    }
    // Resident memory after the popups, from the program's own status file.
    QFile status(QStringLiteral("/proc/%1/status").arg(kestrix.processId()));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                state.counters["rss_mb"] = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    state.counters["filter_delay_ms"] = kFilterDelayMs;
    xcb_disconnect(player);
    xcb_disconnect(observer);
    kestrix.terminate();
    kestrix.waitForFinished(5000);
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
