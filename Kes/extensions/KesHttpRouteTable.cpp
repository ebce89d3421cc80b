/*
 * Keeps the name-to-route map behind one mutex and extracts route names from request paths.
 * Lookups hand out shared pointers, so a route stays alive for its caller even if it is replaced
 * meanwhile.
 */
#include "Kes/extensions/KesHttpRouteTable.h"

#include <utility>

void KesHttpRouteTable::registerHandler(const QString &name, std::shared_ptr<KesHttpRouteHandler> route)
{
    std::lock_guard lock(m_mutex);
    m_routes.insert(name, std::move(route));
}

std::shared_ptr<KesHttpRouteHandler> KesHttpRouteTable::routeNamed(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_routes.value(name);
}

QMap<QString, std::shared_ptr<KesHttpRouteHandler>> KesHttpRouteTable::routes() const
{
    std::lock_guard lock(m_mutex);
    // A copy, so the caller can iterate without the lock.
    return m_routes;
}

QString KesHttpRouteTable::routeNameForPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QStringView rest = QStringView(path).sliced(1);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // For "//icon" the slash is at 0, which leaves an empty name.
    const QStringView name = slash < 0 ? rest : rest.first(slash);
    if (name.isEmpty() || name.contains(QLatin1Char('%')))
        return QString();
    return name.toString();
}
