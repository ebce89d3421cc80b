#include "Platform/accessibility/linux/X11WindowLookup.h"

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
    xcb_ewmh_get_windows_reply_t list;
    if (!xcb_ewmh_get_client_list_stacking_reply(
            &d->ewmh, xcb_ewmh_get_client_list_stacking(&d->ewmh, d->screen), &list, nullptr))
        return 0;
    xcb_window_t root = d->ewmh.screens[d->screen]->root;
    qint32 found = 0;
    // Stacking order is bottom to top: the first hit from the end is the topmost window.
    for (int i = static_cast<int>(list.windows_len) - 1; i >= 0 && !found; --i) {
        xcb_window_t window = list.windows[i];
        xcb_get_window_attributes_reply_t *attrs = xcb_get_window_attributes_reply(
            d->connection, xcb_get_window_attributes(d->connection, window), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        if (!viewable)
            continue;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(d->connection, xcb_get_geometry(d->connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            d->connection, xcb_translate_coordinates(d->connection, window, root, 0, 0), nullptr);
        if (geometry && origin && x >= origin->dst_x && y >= origin->dst_y &&
            x < origin->dst_x + geometry->width && y < origin->dst_y + geometry->height)
            found = d->pidOf(window);
        std::free(geometry);
        std::free(origin);
    }
    xcb_ewmh_get_windows_reply_wipe(&list);
    return found;
}

} // namespace platform
