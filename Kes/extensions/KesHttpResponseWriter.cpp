/*
 * Turns a status, a body and headers into the bytes of one HTTP/1.1 response. Handler answers and
 * the server's own status replies both end in responseData, which builds the header block and
 * skips handler headers that would alter the framing. Unusable input is logged, then dropped or
 * replaced, and a response is still returned. The one thing kept between calls is a phrase table
 * that is only read once built, so concurrent calls share nothing they change.
 */
#include "Kes/extensions/KesHttpResponseWriter.h"

#include "XVKit/XVLog.h"

#include <QHash>

namespace {

constexpr int kDefaultStatus = 200;
constexpr int kNotFoundStatus = 404;
constexpr int kInternalErrorStatus = 500;

// Framing is the server's business: a handler cannot set these.
bool isFramingHeader(const QString &name)
{
    // Header names are case-insensitive, so a handler's "content-length" must match too, or it
    // would go out beside the length computed here.
    return name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Connection"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Transfer-Encoding"), Qt::CaseInsensitive) == 0;
}

bool isHeaderName(const QByteArray &name)
{
    // What a name may hold besides ASCII letters and digits. Space, colon and line breaks are
    // absent, so a name cannot end early or begin another line; non-ASCII letters arrive as UTF-8
    // bytes and fail as well.
    static const QByteArray kSeparators = QByteArrayLiteral("!#$%&'*+-.^_`|~");
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              kSeparators.contains(c)))
            return false;
    }
    return true;
}

bool isHeaderValue(const QByteArray &value)
{
    for (const char c : value) {
        // Where plain char is signed, a UTF-8 byte such as 0xC3 would be negative and count as
        // below 0x20. As unsigned it is 195 and passes, while CR, LF and the other ASCII controls
        // except tab are refused.
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u == 0x7f))
            return false;
    }
    return true;
}

} // namespace

QByteArray KesHttpResponseWriter::responseData(const QVariant &body, int status, const QString &contentType,
                                               const QVariantMap &headers, bool closeConnection,
                                               bool omitBody, bool keepAlive)
{
    QByteArray bodyData;
    QString type = contentType;
    if (body.typeId() == QMetaType::QString) {
        bodyData = body.toString().toUtf8();
        if (!type.isEmpty())
            type += QStringLiteral("; charset=utf-8");
    } else if (body.typeId() == QMetaType::QByteArray) {
        bodyData = body.toByteArray();
    } else {
        // Also reached when an answer has no "body" key, because the QVariant is then invalid. The
        // response still goes out, with length 0.
        XVLogError(QStringLiteral("Bad bodyObj: %@"), body);
    }

    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (isFramingHeader(it.key()))
            continue;
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toString().toUtf8();
        if (!isHeaderName(name) || !isHeaderValue(value)) {
            XVLogError(QStringLiteral("Dropped response header %@: not a valid HTTP header"), it.key());
            continue;
        }
        out += name + ": " + value + "\r\n";
    }
    if (!type.isEmpty())
        out += "Content-Type: " + type.toUtf8() + "\r\n";
    // Taken from the encoded bytes, not the characters: a string body of "é" counts 2.
    out += "Content-Length: " + QByteArray::number(bodyData.size()) + "\r\n";
    // Closing wins when both flags are set. With neither, no Connection line is sent and
    // HTTP/1.1's default of a persistent connection applies.
    if (closeConnection)
        out += "Connection: close\r\n";
    else if (keepAlive)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!omitBody)
        out += bodyData;
    return out;
}

QByteArray KesHttpResponseWriter::responseDataForAnswer(const std::optional<QVariantMap> &answer,
                                                        bool closeConnection, bool omitBody, bool keepAlive)
{
    // No answer is not the same as an empty one: an empty map passes this test and gives 200 with
    // an empty body.
    if (!answer) {
        return responseData(QStringLiteral("Not found\n"), kNotFoundStatus, QStringLiteral("text/plain"), {},
                            closeConnection, omitBody, keepAlive);
    }
    int status = kDefaultStatus;
    const QVariant statusValue = answer->value(QStringLiteral("status"));
    if (statusValue.isValid()) {
        bool ok = false;
        // Checked at 64 bits before narrowing: 4294967496 would turn into 200 as an int, but is
        // refused here, as are 99, 1000 and "abc". The string "404" converts and is accepted.
        const qint64 number = statusValue.toLongLong(&ok);
        // The status line has room for three digits only.
        if (ok && number >= 100 && number <= 999) {
            status = int(number);
        } else {
            XVLogError(QStringLiteral("Bad HTTP status: %@"), statusValue);
            // Only the status is replaced; the handler's body and headers are still sent.
            status = kInternalErrorStatus;
        }
    }
    const QVariant contentType = answer->value(QStringLiteral("contentType"));
    return responseData(answer->value(QStringLiteral("body")), status,
                        contentType.typeId() == QMetaType::QString ? contentType.toString() : QString(),
                        answer->value(QStringLiteral("headers")).toMap(), closeConnection, omitBody,
                        keepAlive);
}

QByteArray KesHttpResponseWriter::statusResponseData(int status)
{
    return responseData(QString::fromLatin1(reasonPhrase(status) + '\n'), status,
                        QStringLiteral("text/plain"), {}, true);
}

QByteArray KesHttpResponseWriter::reasonPhrase(int status)
{
    // Built on the first call, even if several threads arrive together, and shared by all later
    // ones.
    static const QHash<int, QByteArray> kPhrases = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    };
    return kPhrases.value(status, QByteArrayLiteral("Unknown"));
}
