/*
 * Builds a rounded outline from lines and cubic curves, and makes and measures fonts whose sizes
 * are given in logical pixels. setFontSize and fontSize are inverse conversions that share
 * referenceDpi, so they must go on using the same dpi. That dpi is read anew on each call, so a
 * font sized before the primary screen's dpi changes reads back as a different size afterwards.
 */
#include "XVKit/XVDrawing.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// How far along each side a corner reaches, in corner radii.
constexpr double kCornerExtent = 1.52866483;

constexpr double kPointsPerInch = 72.0;
constexpr double kFallbackDpi = 96.0;

// The fallback covers a missing screen or one that reports no positive dpi, which also keeps the
// division in setFontSize away from zero.
double referenceDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    return dpi > 0 ? dpi : kFallbackDpi;
}

} // namespace

QPainterPath XVDrawing::squircleWithFrame(const QRectF &frame, double cornerRadius)
{
    // For a 100 by 40 frame and a radius of 20, r becomes 40 * 0.5 / 1.52866483, about 13.08, so
    // each corner reaches 20 and the two on a short side just meet. A radius of 10 stays as it is
    // and reaches about 15.29.
    const double r = std::min(cornerRadius, std::min(frame.width(), frame.height()) * 0.5 / kCornerExtent);
    const double minX = frame.x();
    const double minY = frame.y();
    const double maxX = minX + frame.width();
    const double maxY = minY + frame.height();

    // The corners' coefficients differ in their last digits; they are used exactly as given, not made
    // symmetric, so the outline matches the reference one. QPainterPath::cubicTo takes both control
    // points before the end point.
    QPainterPath path;
    // Starts on the top side just after the top-left corner and runs through the top-right,
    // bottom-right and bottom-left corners. Each corner is a curve, a very short line and two more
    // curves, and each piece starts where the previous one ended, so their order matters.
    path.moveTo(minX + 1.52866483 * r, minY);
    path.lineTo(maxX - 1.52866471 * r, minY);
    path.cubicTo(maxX - 1.08849323 * r, minY, maxX - 0.86840689 * r, minY, maxX - 0.66993427 * r,
                 minY + 0.065496 * r);
    path.lineTo(maxX - 0.63149399 * r, minY + 0.074911 * r);
    path.cubicTo(maxX - 0.37282392 * r, minY + 0.16905899 * r, maxX - 0.16906013 * r, minY + 0.37282401 * r,
                 maxX - 0.07491176 * r, minY + 0.63149399 * r);
    path.cubicTo(maxX, minY + 0.86840701 * r, maxX, minY + 1.08849299 * r, maxX, minY + 1.52866483 * r);
    path.lineTo(maxX, maxY - 1.52866471 * r);
    path.cubicTo(maxX, maxY - 1.08849323 * r, maxX, maxY - 0.86840689 * r, maxX - 0.06549569 * r,
                 maxY - 0.66993493 * r);
    path.lineTo(maxX - 0.07491111 * r, maxY - 0.63149399 * r);
    path.cubicTo(maxX - 0.16905883 * r, maxY - 0.37282392 * r, maxX - 0.37282392 * r, maxY - 0.16905883 * r,
                 maxX - 0.63149399 * r, maxY - 0.07491111 * r);
    path.cubicTo(maxX - 0.86840689 * r, maxY, maxX - 1.08849323 * r, maxY, maxX - 1.52866471 * r, maxY);
    path.lineTo(minX + 1.52866483 * r, maxY);
    path.cubicTo(minX + 1.08849299 * r, maxY, minX + 0.86840701 * r, maxY, minX + 0.66993397 * r,
                 maxY - 0.06549569 * r);
    path.lineTo(minX + 0.63149399 * r, maxY - 0.07491111 * r);
    path.cubicTo(minX + 0.37282401 * r, maxY - 0.16905883 * r, minX + 0.16906001 * r, maxY - 0.37282392 * r,
                 minX + 0.074911 * r, maxY - 0.63149399 * r);
    path.cubicTo(minX, maxY - 0.86840689 * r, minX, maxY - 1.08849323 * r, minX, maxY - 1.52866471 * r);
    path.lineTo(minX, minY + 1.52866483 * r);
    path.cubicTo(minX, minY + 1.08849299 * r, minX, minY + 0.86840701 * r, minX + 0.065496 * r,
                 minY + 0.66993397 * r);
    path.lineTo(minX + 0.074911 * r, minY + 0.63149399 * r);
    path.cubicTo(minX + 0.16906001 * r, minY + 0.37282401 * r, minX + 0.37282401 * r, minY + 0.16906001 * r,
                 minX + 0.63149399 * r, minY + 0.074911 * r);
    path.cubicTo(minX + 0.86840701 * r, minY, minX + 1.08849299 * r, minY, minX + 1.52866483 * r, minY);
    // The last curve already ends at the starting point; closing makes a stroke join there instead
    // of leaving two line ends.
    path.closeSubpath();
    return path;
}

void XVDrawing::drawWithAppAppearance(const std::function<void()> &block)
{
    // Calling an empty std::function would throw.
    if (block)
        block();
}

QFont XVDrawing::systemFontOfSize(double points, QFont::Weight weight)
{
    // A copy of the application font, so its other attributes carry over, and its own size remains
    // when points is 0 or less.
    QFont font = QGuiApplication::font();
    font.setWeight(weight);
    setFontSize(font, points);
    return font;
}

QFont XVDrawing::monospacedDigitSystemFontOfSize(double points, QFont::Weight weight)
{
    QFont font = systemFontOfSize(points, weight);
    // Checked after size and weight are set, because advances depend on both. The original family
    // stays second in the list, as the fallback for characters the first one lacks.
    if (!hasTabularDigits(font))
        font.setFamilies({QStringLiteral("DejaVu Sans"), font.family()});
    return font;
}

void XVDrawing::setFontSize(QFont &font, double points)
{
    // At 96 dpi a size of 21 is stored as 15.75 Qt points, which Qt scales back to 21 pixels.
    if (points > 0)
        font.setPointSizeF(points * kPointsPerInch / referenceDpi());
}

double XVDrawing::fontSize(const QFont &font)
{
    // QFont reports a pixel size of -1 when the size was set in points, so a positive one is
    // already in logical pixels. Otherwise 15.75 Qt points at 96 dpi give 21.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * referenceDpi() / kPointsPerInch;
}

bool XVDrawing::hasTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double first = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // The tolerance, in logical pixels, lets tiny rounding differences pass as equal widths.
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - first) > 0.01)
            return false;
    }
    return true;
}
