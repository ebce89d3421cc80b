#pragma once

// What the benchmarks that time the running program from outside share: XTest input on a connection of the
// benchmark's own, a second connection that watches the root window for the program's windows being mapped,
// medians, and the shipped constants a road includes. Times are monotonic times of this process (MapNotify
// carries no X timestamp).

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace kestest {
class TestApp;
}

namespace benchroad {

using Clock = std::chrono::steady_clock;

/// The name of the popup bar's window.
QString popupWindowName();

/// One XTest event (motion to x, y on the root window; a button or key by its detail) sent at once.
void fake(xcb_connection_t *c, uint8_t type, uint8_t detail, int x = 0, int y = 0);

/// Watches the root window's children: which get mapped (MapNotify) or reparented (ReparentNotify), and when.
class RootWatch {
public:
    RootWatch();
    ~RootWatch();
    RootWatch(const RootWatch &) = delete;
    RootWatch &operator=(const RootWatch &) = delete;

    xcb_connection_t *connection() const { return m_connection; }
    /// Forgets every event seen so far.
    void drain();
    /// The time a window named name was mapped, or none after limitMs; the event loop keeps running.
    std::optional<Clock::time_point> waitForMap(const QString &name, int limitMs);
    /// The time a window of the process pid (its _NET_WM_PID) was reparented into a window of a top-level
    /// whose nearest WM_CLASS names hostClass (a tray icon docking into its tray host), or none after
    /// limitMs.
    std::optional<Clock::time_point> waitForReparent(qint64 pid, const QString &hostClass, int limitMs);

private:
    xcb_connection_t *m_connection = nullptr;
};

/// The name of an X window (WM_NAME).
QString windowName(xcb_connection_t *c, uint32_t window);
/// The process that owns an X window (_NET_WM_PID), or 0.
qint64 windowPid(xcb_connection_t *c, uint32_t window);
/// The WM_CLASS of an X window, as "instance class"; empty when it has none.
QString windowClass(xcb_connection_t *c, uint32_t window);
/// The WM_CLASS of the nearest of window and its ancestors that has one.
QString ancestorClass(xcb_connection_t *c, uint32_t window);

/// The median of values (0 when there are none).
double median(std::vector<double> values);
/// Milliseconds from a to b.
double millisecondsBetween(Clock::time_point a, Clock::time_point b);

/// A widget's place on the screen as the test application announces it ("<name> x y w h"), or none.
std::optional<QRectF> announcedFrame(kestest::TestApp &app, const QString &name);
/// The frame of the application's element with that title and role, asked on the accessibility bus
/// (waiting up to 10 s for the tree), or none.
std::optional<QRectF> accessibleFrame(qint64 pid, const QString &title, const QString &role);

/// The shipped FilterDelay in milliseconds, as the program reads it.
double shippedFilterDelayMs();

/// The test application's text edit frame on screen: by accessibility, or as the GTK application
/// announces it.
std::optional<QRectF> textFrame(kestest::TestApp &app, bool accessible);

/// One drag over the first words of the text edit at frame, the way a user selects them: a click below the
/// text first clears the selection and dismisses an earlier popup (then waits for it to fade), and the
/// release comes pauseMs after the last movement. The time the popup window was mapped, or none after 3 s.
std::optional<Clock::time_point> dragOverWords(xcb_connection_t *player, RootWatch &watch,
                                               const QRectF &frame, int pauseMs,
                                               Clock::time_point *released = nullptr);

} // namespace benchroad
