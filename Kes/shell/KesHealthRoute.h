#pragma once

// The "health" route of the local HTTP server: tells a web page or tool on this machine that the program
// runs and which build it is. The application delegate registers it at launch as a main-thread route and
// answers the route through an instance of this class rather than by itself, so that the answer and its
// CORS rule stand (and are tested) apart from the start-up sequence.
//
// Local tools ask it often, so it reads the system once: the build, the system's and the machine's names
// are taken when the route is made (on the main thread, at registration), and the program's own
// identifier then follows the workspace's change notices rather than a fresh look at every window per
// request. So the route answers at once on any thread, its first answer included, and the server answers
// it without a hop to the main thread, which is busy for a while after registration at start-up.

#include "Kes/extensions/KesHttpRequestHandling.h"

#include <QDateTime>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class Workspace;
}

class KesHealthRoute : public KesHttpRequestHandling {
public:
    /// appStartTime: when the program began launching; the answer's "uptimeSeconds" counts from it.
    /// workspace: where the program's own identifier is looked up; null: the installed one. Main thread:
    /// takes the facts and starts following the workspace.
    explicit KesHealthRoute(QDateTime appStartTime, std::shared_ptr<platform::Workspace> workspace = nullptr);
    ~KesHealthRoute() override;
    KesHealthRoute(const KesHealthRoute &) = delete;
    KesHealthRoute &operator=(const KesHealthRoute &) = delete;

    /// Every method gets the same answer at the route's one path, "/health" (a query aside): the health
    /// object as indented JSON, status 200, application/json, with the CORS headers of the request. Any
    /// path below it gets none (the server answers "Not found").
    std::optional<QVariantMap> handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                    const QVariantMap &headers,
                                                    const QByteArray &body) override;

    /// "application", "releaseChannel", "releaseEdition", "versionString", "versionNumber", "osVersion",
    /// "hardwareModel" and "uptimeSeconds"; a value the program cannot tell is null.
    QVariantMap healthObject() const;

    /// "Vary: Origin" always; "Access-Control-Allow-Origin" (the origin itself) and
    /// "Access-Control-Allow-Private-Network" ("true") only for an "Origin" of the maker's web site, so
    /// that browsers keep every other page, local ones included, from reading the answer.
    static QVariantMap corsHeadersForRequestHeaders(const QVariantMap &requestHeaders);

    /// The time of day the uptime is read from; empty takes the real one.
    void setNowForTesting(std::function<QDateTime()> now) { m_nowForTesting = std::move(now); }

    /// True: the facts were taken when the route was made.
    bool answersAtOnce() const override;

private:
    struct OwnIdentity;

    /// The facts that do not change, and the program's identifier with the observer that follows it.
    void takeFacts();
    QVariantMap healthObject(const QString &application, qint64 uptime) const;
    qint64 uptimeSeconds() const;
    /// The health object as text, made again only when the identifier or the seconds changed.
    QString body() const;

    QDateTime m_appStartTime;
    std::shared_ptr<platform::Workspace> m_workspace;
    /// The facts that do not change while the program runs; written only by the constructor, before
    /// the route is registered, so any thread may read them (the server's registration publishes them).
    QVariantMap m_fixedFacts;
    /// Shared with the workspace observer, which may outlive nothing it captured.
    std::shared_ptr<OwnIdentity> m_identity;
    int m_observerToken = 0;
    std::function<QDateTime()> m_nowForTesting;
    mutable std::mutex m_bodyMutex;
    mutable QString m_body;
    mutable qint64 m_bodyUptime = -1;
    mutable QString m_bodyApplication;
};
