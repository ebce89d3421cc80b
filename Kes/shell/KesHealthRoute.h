#pragma once

// The "health" route of the local HTTP server: tells a web page or tool on this machine that the program
// runs and which build it is. The application delegate registers it at launch as a main-thread route and
// answers the route through an instance of this class rather than by itself, so that the answer and its
// CORS rule stand (and are tested) apart from the start-up sequence.

#include "Kes/extensions/KesHttpRequestHandling.h"

#include <QDateTime>
#include <QVariantMap>

class KesHealthRoute : public KesHttpRequestHandling {
public:
    /// appStartTime: when the program began launching; the answer's "uptimeSeconds" counts from it.
    explicit KesHealthRoute(QDateTime appStartTime);

    /// Every method and every path under the route get the same answer: the health object as indented
    /// JSON, status 200, application/json, with the CORS headers of the request.
    std::optional<QVariantMap> handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                    const QVariantMap &headers,
                                                    const QByteArray &body) override;

    /// "application", "releaseChannel", "releaseEdition", "versionString", "versionNumber", "osVersion",
    /// "hardwareModel" and "uptimeSeconds"; a value the program cannot tell is null.
    QVariantMap healthObject() const;

    /// "Access-Control-Allow-Origin" (the origin itself) and "Access-Control-Allow-Private-Network"
    /// ("true") for an "Origin" of a local page ("http://localhost:<port>") or of the maker's web site;
    /// nothing for any other origin or none, so that browsers keep other sites from reading the answer.
    static QVariantMap corsHeadersForRequestHeaders(const QVariantMap &requestHeaders);

private:
    QDateTime m_appStartTime;
};
