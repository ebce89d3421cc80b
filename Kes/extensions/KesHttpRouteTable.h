#pragma once

// The routes of one local HTTP server, by the first component of the request path. Registered on the
// main thread and read by the threads that answer requests, so every access takes the table's lock;
// handlers are called outside it.

#include "Kes/extensions/KesHttpRouteHandler.h"

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

class KesHttpRouteTable {
public:
    /// Enters the route, replacing an earlier one of the same name.
    void registerHandler(const QString &name, std::shared_ptr<KesHttpRouteHandler> route);
    std::shared_ptr<KesHttpRouteHandler> routeNamed(const QString &name) const;
    QMap<QString, std::shared_ptr<KesHttpRouteHandler>> routes() const;

    /// The route name of a request's path as sent (percent-encoding kept): its first component after the
    /// one leading "/". "/icon/abc", "/icon" and "/icon/" all name "icon"; a path that names a route only
    /// once it is read loosely ("//icon", "/%69con", "icon") names none: "".
    static QString routeNameForPath(const QString &path);

private:
    mutable std::mutex m_mutex;
    QMap<QString, std::shared_ptr<KesHttpRouteHandler>> m_routes;
};
