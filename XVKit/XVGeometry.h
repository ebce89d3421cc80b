#pragma once

// Plain functions on points, sizes and rectangles, the screens' frames and the mouse location.
//
// Screen coordinates come in two systems:
//   flipped:   X11 screen pixels, origin at the top left of the first screen, y growing downwards; the
//              system the capture road (mouse, accessibility bounds, window lists) works in;
//   unflipped: origin at the bottom left of the first screen, y growing upwards.
// Converting between them uses the height H of the first screen's frame (0 without a screen): a point's
// y becomes H − y, a rectangle's y becomes H − (y + height). The first screen is the first of
// QGuiApplication::screens(), the primary one. Screen frames and the mouse location are in physical
// pixels: Qt's device-independent values scaled by each screen's device pixel ratio.
//
// The screen and mouse queries belong on the main thread; the rest is plain arithmetic.

#include <QIcon>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;

/// (p.x + q.x, p.y + q.y).
QPointF XVPointAdd(QPointF p, QPointF q);
/// (p.x·f, p.y·f).
QPointF XVPointScale(QPointF p, double f);
/// The size with both sides times f.
QSizeF XVPointScale(QSizeF s, double f);
/// The Euclidean distance between the points.
double XVPointDistance(QPointF p, QPointF q);

/// (x + width/2, y + height/2).
QPointF XVRectCenter(const QRectF &rect);
/// The rectangle with its origin moved by the offset.
QRectF XVRectOffset(const QRectF &rect, QPointF offset);
/// A rectangle of the size, centred on the rectangle.
QRectF XVRectCenteredInRect(QSizeF size, const QRectF &rect);
/// A rectangle of the inner size at ((outer.width − inner.width)/2, (outer.height − inner.height)/2).
QRectF XVRectCenteredInSize(QSizeF inner, QSizeF outer);
/// (x − m, y − m, width + 2m, height + 2m).
QRectF XVRectOutset(const QRectF &rect, double margin);
/// The rectangle grown or shrunk by the factor about its centre.
QRectF XVRectScaledAboutCenter(const QRectF &rect, double factor);
/// (0, 0, width, height).
QRectF XVRectWithSize(double width, double height);
/// The smallest rectangle of aspect aspectWidth : aspectHeight that encloses the box (0, 0, boxWidth,
/// boxHeight), centred on it, with its sides divided by the scale (so a larger scale shrinks it about the
/// box's centre). The origin is negative where the rectangle overhangs the box.
QRectF XVAspectFitRect(double boxWidth, double boxHeight, double aspectWidth, double aspectHeight,
                       double scale);
/// lower when value < lower, otherwise the smaller of value and upper.
double XVClamp(double value, double lower, double upper);

/// The height of the first screen's frame in pixels; 0 when there is no screen.
double XVFirstScreenHeight();
/// (x, H − (y + height), width, height): converts a rectangle between flipped and unflipped
/// coordinates, the same formula both ways.
QRectF XVFlipRect(const QRectF &rect);
/// The visible frame (the frame less panels and docks: QScreen::availableGeometry), unflipped, of the
/// first screen in QGuiApplication::screens() order whose unflipped frame contains the unflipped point
/// (left and bottom edges inclusive, right and top edges exclusive); the zero rectangle when none does.
QRectF XVVisibleFrameForPoint(QPointF unflippedPoint);

/// The mouse location, unflipped.
QPointF XVCurrentMouseLocation();
/// The mouse location, flipped.
QPointF XVCurrentMouseLocationFlipped();

/// Draws into the destination rectangle with the painter; returns whether it drew.
using XVDrawingHandler = std::function<bool(QPainter &painter, const QRectF &destination)>;
/// An image of the size whose content the handler draws each time the image is drawn, at the
/// destination's own resolution. The painter has Qt's usual top-left origin. The icon's only available
/// size is the given one (rounded up to whole pixels); a null icon for a missing handler or a size that is
/// empty, not a number or over 2^20 pixels a side.
QIcon XVImageWithDrawingHandler(QSizeF size, XVDrawingHandler handler);
