#pragma once

// Serialises the answers of the local HTTP server as HTTP/1.1 responses.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class KesHttpResponseWriter {
public:
    KesHttpResponseWriter() = delete;

    /// A response from its parts. A string body goes as UTF-8 and the content type gains
    /// "; charset=utf-8"; data goes as it is; anything else is logged ("Bad bodyObj: %@") and sent empty.
    /// Every header of the dictionary is set first (names that are no HTTP token, and values with line
    /// breaks, are dropped and logged), then "Content-Type" (none without a content type),
    /// "Content-Length" and, when closeConnection, "Connection: close" (else, when keepAlive,
    /// "Connection: keep-alive", which an HTTP/1.0 client needs to reuse the connection), each replacing a
    /// header of the same name. omitBody leaves the body out (an answer to HEAD) but keeps its length.
    static QByteArray responseData(const QVariant &body, int status, const QString &contentType,
                                   const QVariantMap &headers, bool closeConnection, bool omitBody = false,
                                   bool keepAlive = false);
    /// The response for a handler's answer dictionary (see KesHttpRequestHandling); no answer is
    /// 404 "Not found\n" as text/plain.
    static QByteArray responseDataForAnswer(const std::optional<QVariantMap> &answer, bool closeConnection,
                                            bool omitBody = false, bool keepAlive = false);
    /// A plain-text answer of the server itself ("Forbidden\n" for 403), which ends the connection.
    static QByteArray statusResponseData(int status);
    /// The standard reason phrase of a status code; "Unknown" for a code without one.
    static QByteArray reasonPhrase(int status);
};
