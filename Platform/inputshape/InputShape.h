#pragma once

// Where a top-level window takes pointer input. The window system's own input region of a window does not
// follow the window's size (on X11 the toolkit sets it once, to the size the window had then, whenever the
// window stops being transparent for input), so a window that grows sets it again to the parts it wants
// clicks on. The X11 implementation sets the window's input shape through XFixes on the toolkit's own
// connection; elsewhere (Wayland, the offscreen platform) nothing is done. Tests install the fake.

#include <QRegion>

#include <memory>

class QWindow;

namespace platform {

class InputShape {
public:
    virtual ~InputShape();
    /// Makes region, in the native window's pixels from its top-left corner, the only part of the window
    /// that takes pointer input (an empty region: none). Nothing for a window without a native window.
    /// Main thread.
    virtual void setInputRegion(QWindow *window, const QRegion &region) = 0;

    /// The installed implementation; the X11 one until another is installed. Thread-safe.
    static std::shared_ptr<InputShape> shared();
    /// Installs an implementation (nullptr restores the X11 one). Thread-safe.
    static void setShared(std::shared_ptr<InputShape> inputShape);
};

} // namespace platform
