#pragma once

// The on-screen window list of an X11 desktop, front to back, as the capture road compares it: every
// viewable client of _NET_CLIENT_LIST_STACKING (the mapped top-level windows when the window manager
// keeps no such list) and every mapped override-redirect child of the root (menus, combo pop-ups,
// tooltips, drag icons), which no window manager lists. Bounds are in root coordinates and include the
// frame (_NET_FRAME_EXTENTS), so the title bar lies inside them. Desktop windows are left out.

#include <QList>
#include <QRect>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace platform {

/// Layers in the scale the capture road was written for: normal windows 0, "always on top" a little
/// above, then docks, pop-up menus and help windows; only drag icons lie above 500, the limit up to which
/// windows count as the user's.
namespace X11WindowLayer {
inline constexpr int Below = -1;
inline constexpr int Normal = 0;
inline constexpr int Above = 3;
inline constexpr int Dock = 20;
inline constexpr int Notification = 25;
inline constexpr int PopupMenu = 101;
inline constexpr int Help = 200;
inline constexpr int DragIcon = 1000;
} // namespace X11WindowLayer

struct X11WindowListEntry {
    xcb_window_t window = XCB_WINDOW_NONE;
    qint32 pid = 0;
    QRect bounds;       // root coordinates, frame included
    QRect clientBounds; // root coordinates, the window itself
    int layer = X11WindowLayer::Normal;
    bool overrideRedirect = false;
    /// Typed as a pop-up (menu, dropdown, combo, tooltip, notification, drag icon) or override-redirect.
    bool isPopup = false;
};

/// The layer of a window from its EWMH window types and states (the first known type decides) and
/// whether it is override-redirect. Types and states are given as atoms of the ewmh connection.
int x11LayerForWindow(const xcb_ewmh_connection_t &ewmh, const QList<xcb_atom_t> &types,
                      const QList<xcb_atom_t> &states, bool overrideRedirect, bool *isPopup = nullptr,
                      bool *isDesktop = nullptr);

/// Reads the list on the connection (several pipelined rounds). Empty when the screen cannot be read.
QList<X11WindowListEntry> x11OnScreenWindows(xcb_connection_t *connection, xcb_ewmh_connection_t &ewmh,
                                             int screen);

} // namespace platform
