#pragma once

// Whether the X11 display the program would use is there, asked before any window-system object exists
// so that a missing display gets a plain message instead of the toolkit's abort.

namespace platform {

enum class X11DisplayState {
    Available,
    /// $DISPLAY is unset or empty.
    NotSet,
    /// $DISPLAY names a display no connection could be made to.
    CannotOpen,
};

/// Tries a connection to $DISPLAY and closes it again.
X11DisplayState x11DisplayState();

} // namespace platform
