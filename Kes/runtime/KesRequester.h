#pragma once

// The shared HTTP client through which the program fetches resources (icons, the icon catalogue, update
// manifests and packages): it sends a request on the network thread, checks the status and hands the
// caller the raw data with a body already decoded by the answer's Content-Type: a JSON object or array
// for JSON, text in the declared charset for textual types, the data itself for binary ones.
//
// Usage guide
// -----------
//   KesRequester::sharedInstance().get(url, [](const std::optional<QByteArray> &data, const QVariant &body,
//                                              const QString &mimeType, int status,
//                                              const std::optional<QVariantMap> &headers) { ... });
//   QString type = KesRequester::parseMimeType(QStringLiteral("text/html; charset=utf-8")); // "text/html"
//
// Every request ends in its completion, exactly once, on the requester's own serial queue
// "com.harrowind.kestrix.KesRequester" (never the main queue, never a script queue): status 500 when the
// transfer failed, could not start or was not HTTP, 502 for a 2xx answer without Content-Type or data,
// the server's code otherwise. Bodies above KesNetworkLimits::maxResponseBytes() fail with 500. The
// Content-Type helpers wait for the internal script queue, so they must not be called there.

#include "Kes/runtime/KesTextEncoding.h"
#include "Platform/dispatch/DispatchQueue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class KesRequester {
public:
    /// data: the bytes as received, none when the transfer failed; body: QVariantMap or QVariantList
    /// (JSON), QString, QByteArray, or invalid; mimeType: null for a failure; headers: none without an
    /// HTTP response.
    using Completion =
        std::function<void(const std::optional<QByteArray> &data, const QVariant &body,
                           const QString &mimeType, int status, const std::optional<QVariantMap> &headers)>;

    /// Limits of one request; a zero keeps the client's default (no overall limit, the idle time-out of
    /// KesNetworkRequest, KesNetworkLimits::maxResponseBytes()). A request that runs into one completes
    /// with status 500 like any failed transfer.
    struct Limits {
        qint64 idleTimeoutMs = 0;
        qint64 totalTimeoutMs = 0;
        qint64 maxResponseBytes = 0;
    };

    static KesRequester &sharedInstance();
    KesRequester(const KesRequester &) = delete;
    KesRequester &operator=(const KesRequester &) = delete;

    /// Header values replace the defaults of the same names.
    void request(const QUrl &url, const QString &method, const std::optional<QVariantMap> &requestHeaders,
                 Completion completion);
    /// The same within tighter limits (fetches of outside data that must stay small and quick).
    void request(const QUrl &url, const QString &method, const std::optional<QVariantMap> &requestHeaders,
                 const Limits &limits, Completion completion);
    /// A null completion sends the request and drops the outcome.
    void get(const QUrl &url, Completion completion);
    void get(const QUrl &url, const QVariantMap &requestHeaders, Completion completion);
    void get(const QUrl &url, const Limits &limits, Completion completion);

    static const char *queueLabel() { return "com.harrowind.kestrix.KesRequester"; }
    const platform::DispatchQueueRef &queue() const { return m_queue; }

    /// The media type of a Content-Type value (the module "content-type"); null when it does not parse.
    static QString parseMimeType(const QString &contentType);
    /// Its charset parameter; null when there is none or it does not parse.
    static QString parseCharset(const QString &contentType);
    static bool mimeTypeIsBinary(const QString &mimeType);
    static KesTextEncoding encodingForCharset(const QString &charset);

private:
    KesRequester();

    platform::DispatchQueueRef m_queue;
};
