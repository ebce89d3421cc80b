#include "Kes/popup/KesPopupSubmenuAim.h"

void KesPopupSubmenuAim::record(QPointF point, double time)
{
    if (!m_locations.isEmpty() && m_locations.constLast() == point)
        return;
    m_locations.append(point);
    m_times.append(time);
    while (m_locations.size() > kHistoryLength) {
        m_locations.removeFirst();
        m_times.removeFirst();
    }
}

void KesPopupSubmenuAim::clear()
{
    m_locations.clear();
    m_times.clear();
}

QPointF KesPopupSubmenuAim::apex(double now) const
{
    if (m_locations.isEmpty())
        return {};
    if (m_locations.size() == 1)
        return m_locations.constFirst();
    for (qsizetype i = m_locations.size() - 2; i >= 0; --i) {
        if (now - m_times[i] >= kApexAgeSeconds)
            return m_locations[i];
    }
    return m_locations.constFirst();
}

std::optional<QLineF> KesPopupSubmenuAim::nearEdge(QPointF a, const QRectF &s)
{
    const double e = kEdgeExtensionPoints;
    // QRectF's top is the smaller y: in y-up coordinates that is the bottom edge.
    const double minX = s.left(), maxX = s.right(), minY = s.top(), maxY = s.bottom();
    if (minX > a.x())
        return QLineF(minX, minY - e, minX, maxY + e);
    if (maxX < a.x())
        return QLineF(maxX, minY - e, maxX, maxY + e);
    if (a.y() > maxY)
        return QLineF(minX - e, maxY, maxX + e, maxY);
    if (a.y() < minY)
        return QLineF(minX - e, minY, maxX + e, minY);
    return std::nullopt;
}

bool KesPopupSubmenuAim::triangleContains(QPointF a, QPointF b, QPointF c, QPointF p)
{
    const auto cross = [](QPointF from, QPointF to, QPointF q) {
        return (to.x() - from.x()) * (q.y() - from.y()) - (to.y() - from.y()) * (q.x() - from.x());
    };
    const double d1 = cross(a, b, p);
    const double d2 = cross(b, c, p);
    const double d3 = cross(c, a, p);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}
