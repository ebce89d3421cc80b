/*
 * Drives the desktop with synthetic input and times the windows that appear in response. Input
 * goes out on a connection passed by the caller, while RootWatch reads window events on a
 * connection of its own and stamps each one with the local clock as it is read. The property
 * readers then decide whether the stamped window is the wanted one. dragOverWords joins both
 * halves: drain old events, play the drag, then wait for the map.
 */
#include "BenchRoad.h"

#include "Kes/shell/core/KesConstants.h"
#include "XVKit/XVUIElement.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace benchroad {

// waitForMap compares this with WM_NAME for exact equality, so a changed window title makes
// dragOverWords return none.
QString popupWindowName()
{
    return QStringLiteral("Kestrix Popup");
}

void fake(xcb_connection_t *c, uint8_t type, uint8_t detail, int x, int y)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Detail 0 makes a motion absolute, measured from the root of the first screen; button and key
    // events need no window.
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
                        int16_t(x), int16_t(y), 0);
    // Without the flush the request could stay in the client's buffer and reach the server late,
    // which would distort the timings.
    xcb_flush(c);
}

QString windowName(xcb_connection_t *c, uint32_t window)
{
    // The length counts 32-bit units, so at most 256 bytes of the name are read. A window already
    // destroyed gives no reply and so an empty name.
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

qint64 windowPid(xcb_connection_t *c, uint32_t window)
{
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    if (!atom)
        return 0;
    const xcb_atom_t pidAtom = atom->atom;
    free(atom);
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    qint64 pid = 0;
    if (reply) {
        // One 32-bit CARDINAL is exactly 4 bytes; a missing property has length 0 and leaves pid
        // at 0.
        if (xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
        free(reply);
    }
    return pid;
}

QString windowClass(xcb_connection_t *c, uint32_t window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    QString result;
    if (reply) {
        // Two NUL-terminated strings: the instance and the class.
        QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply)),
                         xcb_get_property_value_length(reply));
        free(reply);
        // Dropping the final NUL first avoids a trailing space: "a\0B\0" becomes "a B".
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        result = QString::fromLatin1(bytes.replace('\0', ' '));
    }
    return result;
}

QString ancestorClass(xcb_connection_t *c, uint32_t window)
{
    // The window itself is tested before its parents. The walk ends at the root, after 32 levels,
    // or when a window vanishes midway, and the result is then empty.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Up the tree to the root: a window manager's frame, which has no class, may sit between.
    for (int depth = 0; depth < 32 && window != XCB_NONE && window != root; ++depth) {
        const QString found = windowClass(c, window);
        if (!found.isEmpty())
            return found;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return QString();
        window = tree->parent;
        free(tree);
    }
    return QString();
}

RootWatch::RootWatch() : m_connection(xcb_connect(nullptr, nullptr))
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Substructure events on the root cover its direct children, including a child being moved
    // away to another parent, which is how a docking icon shows up here.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

RootWatch::~RootWatch()
{
    xcb_disconnect(m_connection);
}

void RootWatch::drain()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        free(event);
}

std::optional<Clock::time_point> RootWatch::waitForMap(const QString &name, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The mask strips the top bit, which marks events sent by another client.
            const bool map = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = map ? reinterpret_cast<xcb_map_notify_event_t *>(event)->window : 0;
            free(event);
            if (map) {
                // Stamped before the name is asked for, so that round trip is not counted in the
                // measured time. Events for other windows are consumed and lost to later waits.
                const auto seen = Clock::now();
                if (windowName(m_connection, window) == name)
                    return seen;
            }
        }
        // Returns at once when nothing is pending, so the loop polls without sleeping and keeps
        // this process's own Qt events moving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return std::nullopt;
}

std::optional<Clock::time_point> RootWatch::waitForReparent(qint64 pid, const QString &hostClass, int limitMs)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const bool reparent = (event->response_type & 0x7f) == XCB_REPARENT_NOTIFY;
            const auto *notify = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
            const xcb_window_t window = reparent ? notify->window : 0;
            const xcb_window_t parent = reparent ? notify->parent : 0;
            free(event);
            // A move back to the root is not a docking.
            if (!reparent || parent == root)
                continue;
            const auto seen = Clock::now();
            // The class search starts at the new parent, because a class on the icon itself would
            // otherwise be found first and hide the host's.
            if (windowPid(m_connection, window) == pid &&
                ancestorClass(m_connection, parent).contains(hostClass, Qt::CaseInsensitive))
                return seen;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return std::nullopt;
}

double median(std::vector<double> values)
{
    // The vector is a copy, so sorting leaves the caller's order alone. 3, 1, 2 gives 2; 1, 2, 3,
    // 4 gives (2 + 3) / 2 = 2.5.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double millisecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::optional<QRectF> announcedFrame(kestest::TestApp &app, const QString &name)
{
    // Exactly five fields are required, so a name containing a space cannot match. The first
    // matching line wins, and there is no waiting for a later one.
    for (const QString &line : app.lines()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 5 && parts[0] == name)
            return QRectF(parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble());
    }
    return std::nullopt;
}

std::optional<QRectF> accessibleFrame(qint64 pid, const QString &title, const QString &role)
{
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            // Fetched again on each attempt, since the application may not be on the bus yet. The
            // search goes 12 levels deep and stops at the first match, whose frame is read once
            // the wait is over.
            const XVUIElementRef element = XVUIElement::applicationElementForPid(qint32(pid));
            if (!element)
                return false;
            element->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (e->title() == title && e->role() == role) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        10000);
    return found ? std::optional<QRectF>(found->frame()) : std::nullopt;
}

double shippedFilterDelayMs()
{
    return KesConstants::timeIntervalNamed(QStringLiteral("FilterDelay")) * 1000;
}

std::optional<QRectF> textFrame(kestest::TestApp &app, bool accessible)
{
    // This branch scans the announced lines once; the accessible one below retries for up to 10 s.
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

std::optional<Clock::time_point> dragOverWords(xcb_connection_t *player, RootWatch &watch,
                                               const QRectF &frame, int pauseMs, Clock::time_point *released)
{
    const int y = int(frame.top() + 12);
    // With frame.left() at 100 the drag runs from 102 to 210. Multiplying before dividing in the
    // loop gives 112 for the first step and exactly 210 for the tenth.
    const int from = int(frame.left() + 2), to = int(frame.left() + 110);
    const int wx = int(frame.left()), wy = int(frame.top());
    // Once the popup has faded its window is unmapped again, so the next map is the next popup's.
    fake(player, XCB_MOTION_NOTIFY, 0, wx + 300, wy + 150);
    fake(player, XCB_BUTTON_PRESS, 1);
    fake(player, XCB_BUTTON_RELEASE, 1);
    kestest::pumpFor(2600);
    // Must follow the wait and precede the drag, or a map left over from earlier would be taken
    // for this drag's popup.
    watch.drain();
    fake(player, XCB_MOTION_NOTIFY, 0, from, y);
    kestest::pumpFor(100);
    fake(player, XCB_BUTTON_PRESS, 1);
    for (int i = 1; i <= 10; ++i) {
        fake(player, XCB_MOTION_NOTIFY, 0, from + (to - from) * i / 10, y);
        // Pumping between steps spreads the motion over about 200 ms instead of one burst.
        kestest::pumpFor(20);
    }
    kestest::pumpFor(pauseMs);
    // Taken just before the release is sent, so the sending counts towards the latency. The caller
    // gets it even when no popup follows.
    const Clock::time_point release = Clock::now();
    if (released)
        *released = release;
    fake(player, XCB_BUTTON_RELEASE, 1);
    return watch.waitForMap(popupWindowName(), 3000);
}

} // namespace benchroad
