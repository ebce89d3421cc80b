/*
 * Checks HTTP responses byte for byte. responseData() builds one from a body, status, content type
 * and extra headers, while responseDataForAnswer() starts from a handler's answer map, or from
 * none, and yields the same format. Both return the bytes, so no socket is needed, and a recording
 * log shows which input was complained about.
 */
#include "Kes/extensions/KesHttpResponseWriter.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <gtest/gtest.h>

namespace {

// Cuts after the first blank line. The 4 counts its two line ends, so headOf() and bodyOf()
// together give back the whole response.
QByteArray headOf(const QByteArray &response)
{
    return response.left(response.indexOf("\r\n\r\n") + 4);
}

QByteArray bodyOf(const QByteArray &response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

TEST(KesHttpResponseWriter, StringBodiesAreUtf8WithACharset)
{
    // The text has 9 characters, but é takes two bytes in UTF-8, hence the Content-Length of 10.
    // Counting characters would make a client stop one byte short.
    const QByteArray response = KesHttpResponseWriter::responseData(
        QStringLiteral("{\"a\":\"é\"}"), 200, QStringLiteral("application/json"), {}, false);
    EXPECT_EQ(headOf(response), "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                                "Content-Length: 10\r\n\r\n");
    EXPECT_EQ(bodyOf(response), QStringLiteral("{\"a\":\"é\"}").toUtf8());

    // A QByteArray is sent unchanged, and its content type is left without a charset.
    const QByteArray data = KesHttpResponseWriter::responseData(
        QByteArray("{}"), 201, QStringLiteral("application/json"), {}, false);
    EXPECT_EQ(data, "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");

    // Without a content type there is no header to add the charset to.
    EXPECT_EQ(KesHttpResponseWriter::responseData(QStringLiteral("x"), 200, QString(), {}, false),
              "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
}

TEST(KesHttpResponseWriter, AnyOtherBodyIsLoggedAndSentEmpty)
{
    platform::ScopedRecordingSystemLog log;
    const QByteArray response =
        KesHttpResponseWriter::responseData(QVariant(42), 200, QStringLiteral("text/plain"), {}, false);
    EXPECT_EQ(response, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("Bad bodyObj: 42")));
}

TEST(KesHttpResponseWriter, TheServerOwnsTheFramingHeaders)
{
    platform::ScopedRecordingSystemLog log;
    // Of these seven headers X-Custom alone survives. The four that describe the message give way
    // to the server's own values without a log line. The line break in X-Injected would otherwise
    // start a Set-Cookie header of its own, and a header name cannot hold a space, so these two
    // are dropped and logged.
    const QVariantMap headers{
        {QStringLiteral("X-Custom"), QStringLiteral("yes")},
        {QStringLiteral("content-length"), QStringLiteral("999")},
        {QStringLiteral("Content-Type"), QStringLiteral("text/html")},
        {QStringLiteral("Transfer-Encoding"), QStringLiteral("chunked")},
        {QStringLiteral("Connection"), QStringLiteral("keep-alive")},
        {QStringLiteral("X-Injected"), QStringLiteral("a\r\nSet-Cookie: b")},
        {QStringLiteral("Bad Name"), QStringLiteral("c")},
    };
    const QByteArray response = KesHttpResponseWriter::responseData(
        QByteArray("abc"), 200, QStringLiteral("text/plain"), headers, true);
    EXPECT_EQ(headOf(response), "HTTP/1.1 200 OK\r\nX-Custom: yes\r\nContent-Type: text/plain\r\n"
                                "Content-Length: 3\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(log.lines().size(), 2); // the two invalid headers
}

TEST(KesHttpResponseWriter, AnswersToHeadKeepTheLengthButNotTheBody)
{
    // The last argument marks an answer to HEAD: the length stays 3, as it would be with the body
    // sent.
    EXPECT_EQ(KesHttpResponseWriter::responseData(QByteArray("abc"), 200, QString(), {}, false, true),
              "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");
}

TEST(KesHttpResponseWriter, TranslatesHandlerAnswers)
{
    platform::ScopedRecordingSystemLog log;
    EXPECT_EQ(
        KesHttpResponseWriter::responseDataForAnswer(std::nullopt, false),
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 10\r\n\r\n"
        "Not found\n");

    // A status without a known reason phrase still goes out, with Unknown in its place.
    const QVariantMap answer{
        {QStringLiteral("body"), QStringLiteral("hi")},
        {QStringLiteral("status"), 418},
        {QStringLiteral("contentType"), QStringLiteral("text/plain")},
        {QStringLiteral("headers"), QVariantMap{{QStringLiteral("X-A"), QStringLiteral("1")}}}};
    EXPECT_EQ(KesHttpResponseWriter::responseDataForAnswer(answer, false),
              "HTTP/1.1 418 Unknown\r\nX-A: 1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
              "2\r\n\r\nhi");

    // A missing status is success; one that cannot go on a status line is the handler's failure.
    EXPECT_TRUE(KesHttpResponseWriter::responseDataForAnswer(
                    QVariantMap{{QStringLiteral("body"), QByteArray()}}, false)
                    .startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(log.lines().isEmpty());
    // A status line takes three digits, so 1000 and 42 do not fit, and x is no number. Each of
    // them becomes a 500 and one log line, which adds up to the 3 below because the log was still
    // empty before the loop.
    for (const QVariant &status : {QVariant(1000), QVariant(42), QVariant(QStringLiteral("x"))}) {
        EXPECT_TRUE(
            KesHttpResponseWriter::responseDataForAnswer(
                QVariantMap{{QStringLiteral("body"), QByteArray()}, {QStringLiteral("status"), status}},
                false)
                .startsWith("HTTP/1.1 500 Internal Server Error\r\n"));
    }
    EXPECT_EQ(log.lines().size(), 3);
}

} // namespace
