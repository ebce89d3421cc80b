/*
 * Runs a route's handler on the thread its registration allows: directly for a background or
 * at-once handler, otherwise through a synchronous hop to the main thread. A route without a
 * handler gives no answer.
 */
#include "Kes/extensions/KesHttpRouteHandler.h"

#include "XVKit/XVDispatch.h"

#include <utility>

KesHttpRouteHandler::KesHttpRouteHandler(std::shared_ptr<KesHttpRequestHandling> handler, bool background,
                                         bool loopbackPeersOnly)
    : m_handler(std::move(handler)), m_background(background), m_loopbackPeersOnly(loopbackPeersOnly)
{}

std::optional<QVariantMap> KesHttpRouteHandler::responseForUrl(const QUrl &url, const QString &method,
                                                               const QVariantMap &headers,
                                                               const QByteArray &body) const
{
    if (!m_handler)
        return std::nullopt;
    if (m_background || m_handler->answersAtOnce())
        return m_handler->handleHttpRequestUrl(url, method, headers, body);
    std::optional<QVariantMap> response;
    // Capturing the local by reference relies on this call returning only after the handler has
    // run.
    XVWarpToMainSync([&] { response = m_handler->handleHttpRequestUrl(url, method, headers, body); });
    return response;
}
