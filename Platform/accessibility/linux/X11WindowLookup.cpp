/*
 * Finds the process behind an X11 window through EWMH properties. The constructor connects and
 * loads the EWMH atoms; if either step fails, the object stays usable and its queries answer 0 or
 * false. The active window comes straight from a root property, while the queries by point and by
 * frame walk a window list fetched anew on each call.
 */
#include "Platform/accessibility/linux/X11WindowLookup.h"

#include "Platform/workspace/linux/X11WindowList.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <cstring>

namespace platform {

struct X11WindowLookup::Impl {
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screen = 0;

    qint32 pidOf(xcb_window_t window)
    {
        uint32_t pid = 0;
        // A window without a readable process id gives 0, the value callers take as unknown.
        if (!xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr))
            return 0;
        return static_cast<qint32>(pid);
    }
};

X11WindowLookup::X11WindowLookup() : d(std::make_unique<Impl>())
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return;
    d->connection = xcb_connect(nullptr, &d->screen);
    // xcb_connect returns an object even when it fails, so the error has to be asked for and the
    // object still disconnected. Clearing the pointer keeps the destructor from doing that twice.
    if (xcb_connection_has_error(d->connection)) {
        xcb_disconnect(d->connection);
        d->connection = nullptr;
        return;
    }
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(d->connection, &d->ewmh);
    d->ewmhReady = xcb_ewmh_init_atoms_replies(&d->ewmh, cookies, nullptr) != 0;
}

X11WindowLookup::~X11WindowLookup()
{
    if (d->ewmhReady)
        xcb_ewmh_connection_wipe(&d->ewmh);
    if (d->connection)
        xcb_disconnect(d->connection);
}

bool X11WindowLookup::isConnected() const
{
    return d->connection && d->ewmhReady;
}

qint32 X11WindowLookup::activeWindowPid()
{
    if (!isConnected())
        return 0;
    xcb_window_t active = XCB_NONE;
    // The request can succeed and still name no window, so XCB_NONE is checked besides failure.
    if (!xcb_ewmh_get_active_window_reply(&d->ewmh, xcb_ewmh_get_active_window(&d->ewmh, d->screen), &active,
                                          nullptr) ||
        active == XCB_NONE)
        return 0;
    return d->pidOf(active);
}

qint32 X11WindowLookup::pidOfWindowAt(int x, int y)
{
    if (!isConnected())
        return 0;
    // Front to back, override-redirect windows (menus, tooltips, our own tip window) included; a drag
    // icon under the pointer is not what the user points at.
    for (const X11WindowListEntry &entry : x11OnScreenWindows(d->connection, d->ewmh, d->screen)) {
        if (entry.layer > X11WindowLayer::Help || !entry.clientBounds.contains(x, y))
            continue;
        // A window that states no process id is passed over, and a window beneath it may answer
        // instead.
        if (entry.pid > 0)
            return entry.pid;
    }
    return 0;
}

bool X11WindowLookup::isPopupWindow(qint32 pid, const QRect &frame)
{
    if (!isConnected() || pid <= 0 || frame.isEmpty())
        return false;
    // Toolkits report a window's extents a little differently from its X geometry (GTK adds the menu's
    // margins): the process's window that overlaps the frame most decides.
    double bestOverlap = 0.5;
    bool popup = false;
    for (const X11WindowListEntry &entry : x11OnScreenWindows(d->connection, d->ewmh, d->screen)) {
        if (entry.pid != pid)
            continue;
        const QRect common = entry.clientBounds.intersected(frame);
        const double area = double(common.width()) * common.height();
        // The overlap is the shared area divided by the area both cover together. A 200x300 window
        // inside a 210x310 frame gives 60000 / 65100, about 0.92, and is accepted; a 100x100
        // window inside it gives about 0.15 and is ignored.
        const double unionArea = double(entry.clientBounds.width()) * entry.clientBounds.height() +
                                 double(frame.width()) * frame.height() - area;
        const double overlap = unionArea > 0 ? area / unionArea : 0;
        // On a tie the earlier entry, nearer the front, is kept.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            popup = entry.isPopup;
        }
    }
    return popup;
}

} // namespace platform
