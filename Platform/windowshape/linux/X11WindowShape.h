#pragma once

// The bounding shape through the X SHAPE extension on the toolkit's own connection, so that it is ordered
// with the toolkit's own requests for the window (its mapping and its moves). Off X11 it does nothing.

#include "Platform/windowshape/WindowShape.h"

namespace platform {

class X11WindowShape final : public WindowShape {
public:
    void setBoundingRegion(QWindow *window, const QRegion &pixels) override;
};

} // namespace platform
