#include "Platform/display/X11Display.h"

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
    xcb_disconnect(connection);
    return failed ? X11DisplayState::CannotOpen : X11DisplayState::Available;
}

} // namespace platform
