#pragma once

// The popup's screen coordinates and the conversions at its edge. The popup works in points (Qt's logical
// pixels, which is what the configured sizes are in) with the origin at the bottom left of the first
// screen and y growing upwards. XVGeometry's frames and mouse location and the capture's selection bounds
// are physical pixels: converted here once, with the ratio of the screen they lie on, so that at a device
// pixel ratio of 2 the popup still lands beside the pointer.
//
// The flip height is the bottom edge of the first screen in Qt's global coordinates; a point's y becomes
// H − y and a rectangle's y becomes H − (y + height), the same formula both ways. Main thread.

#include <QList>
#include <QPointF>
#include <QRectF>

class KesPopupScreens {
public:
    /// Bottom edge of the first screen's logical geometry (0 without a screen).
    static double flipHeight();
    /// Popup coordinates to Qt's global logical coordinates, and back (the same formula).
    static QRectF toGlobal(const QRectF &popupRect);
    static QRectF fromGlobal(const QRectF &globalRect) { return toGlobal(globalRect); }
    static QPointF pointToGlobal(QPointF popupPoint);
    static QPointF pointFromGlobal(QPointF globalPoint) { return pointToGlobal(globalPoint); }

    /// The mouse location in popup coordinates.
    static QPointF pointerLocation();
    /// The available area of the screen containing the point (left and bottom edges inclusive), else of
    /// the screen nearest to it, so that a pointer between or beside screens still gets a real screen;
    /// the zero rectangle only without screens.
    static QRectF visibleFrameForPoint(QPointF popupPoint);
    /// The same among the given screens' available areas (popup coordinates, in the screens' order).
    static QRectF visibleFrameForPoint(QPointF popupPoint, const QList<QRectF> &screenFrames,
                                       const QList<QRectF> &visibleFrames);

    /// A point of XVCurrentMouseLocation (unflipped physical pixels) in popup coordinates.
    static QPointF pointFromPhysical(QPointF unflippedPhysicalPoint);
    /// A rectangle in flipped physical pixels (the capture's selection bounds) in popup coordinates,
    /// converted with the ratio of the screen under its centre.
    static QRectF rectFromFlippedPhysical(const QRectF &flippedPhysicalRect);
};
