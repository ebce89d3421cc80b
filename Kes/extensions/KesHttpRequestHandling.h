#pragma once

// What a route of the local HTTP server adopts. The answer is a response dictionary:
//   "body"        a string (sent as UTF-8, the content type gaining "; charset=utf-8") or data
//   "status"      a number, the HTTP status code (200 when missing)
//   "contentType" a string, the media type of the body
//   "headers"     a dictionary of further response header names to string values
// or nothing, when the route has nothing for this request (the client then gets 404).

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class KesHttpRequestHandling {
public:
    virtual ~KesHttpRequestHandling();

    /// url: the absolute http URL of the request (host, path and query). headers: name to value, names
    /// in canonical capitalisation ("Content-Type"). body: empty when the request has none. Called on the
    /// main thread for a route registered as not background, else on a background queue, possibly on
    /// several threads at once.
    virtual std::optional<QVariantMap> handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                            const QVariantMap &headers,
                                                            const QByteArray &body) = 0;
    /// Whether handleHttpRequestUrl may now be called on any thread, the server's own included, because
    /// it answers from what it holds without waiting for anything: the server then answers at once
    /// rather than by a hop to the route's queue and back. Thread-safe; false unless a handler says so.
    virtual bool answersAtOnce() const { return false; }
};
