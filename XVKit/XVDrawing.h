#pragma once

// Drawing helpers without state: the continuous-corner ("squircle") outline, drawing in the
// application's appearance, and fonts sized in points.
//
// Points are Qt's logical pixels. QFont::setPointSizeF would scale a size by the screen's dpi (at 96 dpi a
// 21-point font becomes 28 pixels), and QFont::setPixelSize takes whole pixels only, so sizes are set as
// Qt point sizes converted with 72 / the logical dpi of the screen that QImage and QFontMetricsF measure
// with (the primary screen's).

#include <QFont>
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

    /// The system font (the application font's family) at the size in points and the weight.
    static QFont systemFontOfSize(double points, QFont::Weight weight = QFont::Normal);
    /// The system font with digits of one width (a changing count does not jiggle): the system font when
    /// its digits already are, else DejaVu Sans, whose digits are. Qt 6.4 cannot switch font features on.
    static QFont monospacedDigitSystemFontOfSize(double points, QFont::Weight weight = QFont::Normal);
    /// Sets the size in points (logical pixels) on the font, fractions kept; nothing for a size of 0 or less.
    static void setFontSize(QFont &font, double points);
    /// The font's size in points (logical pixels).
    static double fontSize(const QFont &font);
    /// Whether the ten digits of the font have one advance.
    static bool hasTabularDigits(const QFont &font);
};
