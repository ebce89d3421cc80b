#pragma once

// One parsed HTTP/1.x request. Header names are kept in canonical capitalisation (each hyphen-separated
// word capitalised: "content-length" becomes "Content-Length"), so that route handlers can look them up
// by their usual spelling whatever the client sent. Depends on Qt Core only, like the parser.

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <utility>

struct KesHttpRequest {
    QByteArray method;
    /// The request target as sent: "/path?query" or an absolute "http://host/path".
    QByteArray target;
    /// 0 for HTTP/1.0, 1 for HTTP/1.1.
    int minorVersion = 1;
    /// The header fields in the order received, names canonical, values without surrounding white space.
    QList<std::pair<QByteArray, QByteArray>> fields;
    QByteArray body;

    /// The values of every field of the name (compared without regard to case) joined by ", "; null when
    /// there is none.
    QByteArray headerValue(QByteArrayView name) const;
    /// Every field as name to value (Latin-1), repeated names joined by ", ".
    QVariantMap headerDictionary() const;
    /// Whether the connection ends after the answer: "Connection" lists "close", or the request is
    /// HTTP/1.0 and "Connection" does not list "keep-alive".
    bool wantsClose() const;
    /// Whether the answer must say "Connection: keep-alive": an HTTP/1.0 request that keeps the
    /// connection, whose client otherwise takes the answer to end at the close and waits for it.
    bool needsKeepAliveAnswer() const;
    /// Whether the client waits for "100 Continue" before it sends the body.
    bool expectsContinue() const;
    /// The absolute http URL the request names: the target itself in absolute form, else "http://", the
    /// "Host" header and the target. An HTTP/1.0 request without "Host" uses the fallback authority (as
    /// "host:port"). Invalid when the target or the authority is not a valid URL component, or the URL
    /// carries user information.
    QUrl url(const QByteArray &fallbackAuthority) const;

    /// "content-LENGTH" as "Content-Length".
    static QByteArray canonicalHeaderName(QByteArrayView name);
};
