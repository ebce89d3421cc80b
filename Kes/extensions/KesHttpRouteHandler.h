#pragma once

// One registered route of the local HTTP server: its handler and where the handler may run.

#include "Kes/extensions/KesHttpRequestHandling.h"

#include <memory>

class KesHttpRouteHandler {
public:
    /// loopbackPeersOnly: requests from any other address are refused with 403 before the handler sees
    /// them, also while the server listens on every interface.
    KesHttpRouteHandler(std::shared_ptr<KesHttpRequestHandling> handler, bool background,
                        bool loopbackPeersOnly = false);

    const std::shared_ptr<KesHttpRequestHandling> &handler() const { return m_handler; }
    /// Whether the handler may run on a background queue; otherwise it runs on the main thread.
    bool background() const { return m_background; }
    bool loopbackPeersOnly() const { return m_loopbackPeersOnly; }

    /// Whether the handler answers at once on any thread (KesHttpRequestHandling::answersAtOnce).
    bool answersAtOnce() const { return m_handler && m_handler->answersAtOnce(); }

    /// The handler's answer. A route that is not background is called synchronously on the main thread
    /// when the caller is another thread, so that it never runs alongside the user interface, unless its
    /// handler answers at once.
    std::optional<QVariantMap> responseForUrl(const QUrl &url, const QString &method,
                                              const QVariantMap &headers, const QByteArray &body) const;

private:
    std::shared_ptr<KesHttpRequestHandling> m_handler;
    bool m_background;
    bool m_loopbackPeersOnly;
};
