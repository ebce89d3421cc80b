#pragma once

// The one sign-in in progress. It builds the redirect URL the web service sends the browser back to,
// receives the callbacks of the route "callback" of the local HTTP server and of the URL scheme
// ("kestrix://callback…"), checks them against the sign-in, answers the browser with a page, and cancels.
//
// A callback that names another extension or a wrong method is answered with a failure page and otherwise
// ignored: it is not this sign-in's, so the sign-in keeps waiting. One that names the waiting sign-in but
// fails the checks (a value the script sent out, such as an OAuth "state", coming back different or not
// at all, checked whether or not the script listed it; an "error" from the service; a missing value)
// ends it at once: the script's promise rejects with "Sign-in failed: …", and no code it brings is used.
// Any callback before the script waits for one (it has not called `flow` yet) changes nothing.
// Main thread, except where a method says otherwise.

#include "Kes/extensions/KesAuthFlowTarget.h"
#include "Kes/extensions/KesHttpRequestHandling.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>

class KesHttpServer;

class KesAuthCoordinator : public KesHttpRequestHandling,
                           public std::enable_shared_from_this<KesAuthCoordinator> {
public:
    /// The first build that gets the scheme form with the identifier as path, and the first that gets the
    /// loopback HTTP form.
    static constexpr qint64 PathRedirectBuild = 3836;
    static constexpr qint64 HttpRedirectBuild = 3942;

    /// A coordinator that reaches the server through the source (null: no server) and answers with the
    /// template (null: answers without a body). Registers nothing; see registerWithServer().
    KesAuthCoordinator(std::function<std::shared_ptr<KesHttpServer>()> serverSource,
                       QString responseTemplate);

    /// The program's coordinator, made on first use with the server set by setHttpServer() and the
    /// resource "AuthResponse.html"; making it registers its route.
    static std::shared_ptr<KesAuthCoordinator> sharedInstance();
    /// The program's local HTTP server (the application delegate's), or null. Setting it registers the
    /// shared coordinator's route on it when the coordinator already exists.
    static std::shared_ptr<KesHttpServer> httpServer();
    static void setHttpServer(std::shared_ptr<KesHttpServer> server);
    /// Forgets the shared coordinator and the server (tests).
    static void resetSharedInstanceForTesting();
    /// The text of the resource "AuthResponse.html", or null when it is missing.
    static QString bundledResponseTemplate();

    /// Enters this coordinator as the foreground handler of the route "callback" of the current server.
    void registerWithServer();

    void beginAuthForTarget(const KesAuthFlowTargetPtr &target, KesAuthExecutor::Completion completion);
    QUrl redirectUrlForTarget(const KesAuthFlowTarget &target) const;

    /// The browser's page for a callback of the route: status 200, text/html.
    std::optional<QVariantMap> handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                    const QVariantMap &headers,
                                                    const QByteArray &body) override;
    /// The callback result dictionary of a callback URL of either form.
    QVariantMap handleCallbackUrl(const QUrl &url);
    QVariantMap handleCallbackForIdentifier(const QString &identifier, const QString &method,
                                            const QVariantMap &query);
    /// The page for a callback result dictionary.
    QString responsePageForResult(const QVariantMap &result) const;

    bool isAuthInProgress() const;
    KesAuthFlowTargetPtr currentTarget() const;
    void cancelAuth();
    /// Cancels when the current target is a resolved action item whose layout item is among the
    /// identifiers.
    void cancelAuthForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers);

    /// How long a sign-in may wait for its callback before it is cancelled, so that one nobody finishes
    /// does not wait for ever.
    static constexpr qint64 kDefaultAttemptTimeoutMs = 10 * 60 * 1000;
    void setAttemptTimeoutMs(qint64 milliseconds) { m_attemptTimeoutMs = milliseconds; }

    /// Whether two texts are equal, in a time that does not depend on where they differ.
    static bool constantTimeEquals(const QString &a, const QString &b);

private:
    void setCurrentTarget(KesAuthFlowTargetPtr target);
    /// Clears the current target when it is still this one.
    void clearCurrentTargetIf(const KesAuthFlowTarget *target);

    std::function<std::shared_ptr<KesHttpServer>()> m_serverSource;
    QString m_responseTemplate;
    mutable std::mutex m_lock;
    KesAuthFlowTargetPtr m_currentTarget;
    qint64 m_attemptTimeoutMs = kDefaultAttemptTimeoutMs;
    /// Counts the attempts begun, so that a time-out ends only its own.
    quint64 m_attempts = 0;
};
