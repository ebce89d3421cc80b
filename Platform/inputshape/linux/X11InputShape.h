#pragma once

// The input shape of a window on X11, set through XFixes on the toolkit's own connection (the window is
// the toolkit's), so that it is in place before any later request of the toolkit's about that window.

#include "Platform/inputshape/InputShape.h"

namespace platform {

class X11InputShape final : public InputShape {
public:
    void setInputRegion(QWindow *window, const QRegion &region) override;
};

} // namespace platform
