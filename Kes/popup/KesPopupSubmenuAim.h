#pragma once

// The geometry of the submenu aim: the pointer's recent path, the apex it is judged from (where the
// pointer was a moment ago) and the triangle from that apex to the near edge of an open submenu. A
// pointer inside the triangle is on its way to the submenu, so the buttons it crosses meanwhile must not
// take the selection. Popup coordinates (points, y up); a plain value, no clock of its own.

#include <QList>
#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <optional>

class KesPopupSubmenuAim {
public:
    static constexpr int kHistoryLength = 16;
    static constexpr double kApexAgeSeconds = 0.1;
    static constexpr double kEdgeExtensionPoints = 20;

    /// Appends the point at the time unless it equals the last one; keeps the newest 16.
    void record(QPointF point, double time);
    void clear();
    const QList<QPointF> &locations() const { return m_locations; }
    const QList<double> &times() const { return m_times; }

    /// The newest point, but the last, that is at least 0.1 s old at now; the oldest when none is; the
    /// only one with one; the zero point with none.
    QPointF apex(double now) const;

    /// The submenu's side that faces the apex, stretched by 20 points at both ends; none when the apex
    /// lies inside the submenu.
    static std::optional<QLineF> nearEdge(QPointF apex, const QRectF &submenu);
    /// The point lies in the triangle or on its boundary.
    static bool triangleContains(QPointF a, QPointF b, QPointF c, QPointF point);

private:
    QList<QPointF> m_locations;
    QList<double> m_times;
};
