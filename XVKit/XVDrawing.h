#pragma once

// Drawing helpers without state: the continuous-corner ("squircle") outline and drawing in the
// application's appearance.

#include <QPainterPath>
#include <QRectF>

#include <functional>

class XVDrawing {
public:
    XVDrawing() = delete;

    /// A closed path of the rectangle whose corners curve continuously into the sides. The corner takes
    /// 1.52866483 × the radius along each side, the radius being reduced so that a corner never takes more
    /// than half the shorter side.
    static QPainterPath squircleWithFrame(const QRectF &frame, double cornerRadius);

    /// Runs the block once, synchronously, when it is set. Qt widgets and painters already draw with the
    /// application's palette and style, so there is no appearance to make current. Main thread.
    static void drawWithAppAppearance(const std::function<void()> &block);
};
