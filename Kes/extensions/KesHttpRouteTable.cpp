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
    return m_routes;
}

QString KesHttpRouteTable::routeNameForPath(const QString &path)
{
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QStringView trimmed = QStringView(path).sliced(begin, end - begin);
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    return (slash < 0 ? trimmed : trimmed.first(slash)).toString();
}
