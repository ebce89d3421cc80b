#include "XVKit/XVPoint.h"

#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVGeometry.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// 2^63 is exact as a double; every double below it (and at or above −2^63) converts to int64_t.
constexpr double kTwoToThe63 = 9223372036854775808.0;

std::int64_t saturatingInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= kTwoToThe63)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoToThe63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

XVPoint XVPoint::currentFlippedMouseLocation()
{
    return XVPoint(XVCurrentMouseLocationFlipped());
}

XVPoint XVPoint::currentUnflippedMouseLocation()
{
    return XVPoint(XVCurrentMouseLocation());
}

XVPoint XVPoint::flip() const
{
    return XVPoint(m_x, XVFirstScreenHeight() - m_y);
}

bool XVPoint::isWithinDistance(double distance, const XVPoint &point) const
{
    if (distance < 0)
        return false;
    const double dx = point.m_x - m_x;
    const double dy = point.m_y - m_y;
    return distance * distance >= dx * dx + dy * dy;
}

bool XVPoint::isWithinDistance(double distance, const QRectF &cornerOfRect) const
{
    const double x0 = cornerOfRect.x();
    const double y0 = cornerOfRect.y();
    const double w = cornerOfRect.width();
    const double h = cornerOfRect.height();
    const bool inside = m_x >= x0 && m_x < x0 + w && m_y >= y0 && m_y < y0 + h;
    const bool nearVerticalEdge = m_x <= x0 + distance || m_x >= x0 + w - 1 - distance;
    const bool nearHorizontalEdge = m_y <= y0 + distance || m_y >= y0 + h - 1 - distance;
    return inside && nearVerticalEdge && nearHorizontalEdge;
}

double XVPoint::angleToPoint(const XVPoint &point) const
{
    return std::atan2(point.m_y - m_y, point.m_x - m_x);
}

double XVPoint::distanceToPoint(const XVPoint &point) const
{
    return XVPointDistance(nsPoint(), point.nsPoint());
}

double XVPoint::directionChangeFromPoint(const XVPoint &a, const XVPoint &b) const
{
    constexpr double pi = std::numbers::pi;
    const double a1 = std::atan2(a.m_y - m_y, a.m_x - m_x);
    const double a2 = std::atan2(b.m_y - a.m_y, b.m_x - a.m_x);
    double delta = a2 - a1;
    if (delta > pi)
        delta -= 2 * pi;
    else if (delta < -pi)
        delta += 2 * pi;
    // A reversal reads as a left turn whichever way round the two angles were.
    if (delta == -pi)
        delta = pi;
    return delta * 180 / pi;
}

bool XVPoint::isEqual(const XVPoint &other) const
{
    return this == &other || (m_x == other.m_x && m_y == other.m_y);
}

std::size_t XVPoint::hash() const
{
    return static_cast<std::size_t>(saturatingInt64(11 * m_x + 13 * m_y));
}

QString XVPoint::description() const
{
    return platform::format(QStringLiteral("(%f, %f)"), m_x, m_y);
}
