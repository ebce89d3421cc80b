/*
 * Probes the X server named by $DISPLAY with a short-lived xcb connection of its own, and
 * separately forces a round trip on the connection Qt already holds.
 */
#include "Platform/display/X11Display.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

X11DisplayState x11DisplayState()
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return X11DisplayState::NotSet;
    xcb_connection_t *connection = xcb_connect(name, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    // xcb_connect() returns an object even on failure, and that object has to be released too.
    xcb_disconnect(connection);
    return failed ? X11DisplayState::CannotOpen : X11DisplayState::Available;
}

void syncToolkitConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Waiting for this reply makes the round trip; its content is freed unread.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace platform
