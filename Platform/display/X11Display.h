#pragma once

// Whether the X11 display the program would use is there, asked before any window-system object exists
// so that a missing display gets a plain message instead of the toolkit's abort; and a round trip on the
// toolkit's own connection.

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

/// Sends what the toolkit's own X connection has queued (a keyboard ungrab, say) and waits until the
/// server has handled it, so that events another connection sends next find it done. Nothing without an
/// X connection (offscreen). Main thread.
void syncToolkitConnection();

} // namespace platform
