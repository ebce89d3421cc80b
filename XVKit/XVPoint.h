#pragma once

// An immutable point of two doubles, for mouse positions kept in collections and compared by value.
// Screen coordinates follow XVGeometry.h: flip() converts between the flipped (top-left) and unflipped
// (bottom-left) systems with the first screen's height.

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <functional>

class XVPoint {
public:
    XVPoint() = default;
    XVPoint(double x, double y) : m_x(x), m_y(y) {}
    explicit XVPoint(QPointF point) : m_x(point.x()), m_y(point.y()) {}

    /// The mouse location in flipped (top-left) screen coordinates.
    static XVPoint currentFlippedMouseLocation();
    /// The mouse location in unflipped (bottom-left) screen coordinates.
    static XVPoint currentUnflippedMouseLocation();
    static XVPoint zeroPoint() { return XVPoint(); }
    static XVPoint pointWithNSPoint(QPointF point) { return XVPoint(point); }
    static XVPoint pointWithCGPoint(QPointF point) { return XVPoint(point); }
    static XVPoint pointWithX(double x, double y) { return XVPoint(x, y); }

    QPointF nsPoint() const { return QPointF(m_x, m_y); }
    QPointF cgPoint() const { return QPointF(m_x, m_y); }
    double x() const { return m_x; }
    double y() const { return m_y; }

    /// (x, H − y), H the height of the first screen (0 without a screen). Main thread.
    XVPoint flip() const;

    /// Whether the other point is at most the distance away; false for a negative distance.
    bool isWithinDistance(double distance, const XVPoint &point) const;
    /// Whether the point lies in the rectangle (far edges exclusive) and within the distance of both a
    /// vertical and a horizontal edge of it. The far edges are the last pixel column and row
    /// (x0 + width − 1, y0 + height − 1).
    bool isWithinDistance(double distance, const QRectF &cornerOfRect) const;

    /// The angle in radians of the vector from this point to the other, atan2(dy, dx).
    double angleToPoint(const XVPoint &point) const;
    double distanceToPoint(const XVPoint &point) const;
    /// The turn in degrees, in (−180, 180], when going from this point to a and then from a to b;
    /// positive for a counter-clockwise turn in unflipped coordinates.
    double directionChangeFromPoint(const XVPoint &a, const XVPoint &b) const;

    /// This very point, or one whose coordinates are exactly equal.
    bool isEqual(const XVPoint &other) const;
    /// 11·x + 13·y truncated towards zero through a signed 64-bit value (saturated at its limits, 0 for
    /// NaN), so that negative and huge coordinates hash without undefined behaviour.
    std::size_t hash() const;
    /// "(%f, %f)" of x and y.
    QString description() const;

    friend bool operator==(const XVPoint &a, const XVPoint &b) { return a.isEqual(b); }

private:
    double m_x = 0;
    double m_y = 0;
};

inline std::size_t qHash(const XVPoint &point, std::size_t seed = 0)
{
    return point.hash() ^ seed;
}

template <> struct std::hash<XVPoint> {
    std::size_t operator()(const XVPoint &point) const { return point.hash(); }
};

Q_DECLARE_METATYPE(XVPoint)
