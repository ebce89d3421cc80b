#pragma once

// The bounding shape of a top-level window, in the window's own physical pixels. The toolkit's mask takes
// logical pixels and rounds each rectangle to the screen's scale on its own, so at a fractional scale the
// window's edge and its painting fall one pixel apart; a shape given in physical pixels is kept exactly.
// On X11 this is the SHAPE extension's bounding region; tests install the fake.

#include <QRegion>

#include <memory>

class QWindow;

namespace platform {

class WindowShape {
public:
    virtual ~WindowShape();
    /// Cuts the window to the region (physical pixels, relative to the window's origin); an empty region
    /// gives the whole rectangle back. Creates the native window when it does not exist yet. Main thread.
    virtual void setBoundingRegion(QWindow *window, const QRegion &pixels) = 0;

    /// The installed shape setter; the X11 implementation until another is installed. Thread-safe.
    static std::shared_ptr<WindowShape> shared();
    /// Installs a shape setter (nullptr restores the X11 implementation). Thread-safe.
    static void setShared(std::shared_ptr<WindowShape> shape);
};

} // namespace platform
