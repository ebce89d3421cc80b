/*
 * Drives the shared requester against a loopback HTTP server and checks its content-type helpers
 * and the redirect rule directly. A fixture case typically registers a route, sends a GET and
 * pumps the main thread until the completion has left its result. That completion runs off the
 * main thread, so results cross over under a mutex or in an atomic. Failures come through the same
 * completion as successes, told apart by status and by which of data, headers and body are
 * present.
 */
#include "Kes/runtime/KesRequester.h"

#include "Kes/runtime/KesNetworkLimits.h"
#include "Kes/runtime/KesNetworkTransfer.h"
#include "Kes/runtime/KesTextEncoding.h"
#include "Platform/dispatch/MainThreadExecutor.h"

#include "LoopbackHttpServer.h"
#include "RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using runtimetest::LoopbackHttpServer;
using runtimetest::LoopbackResponse;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What one completion delivered. The optionals keep "nothing arrived" apart from "arrived empty",
// a difference the failure cases rely on.
struct Outcome {
    std::optional<QByteArray> data;
    QVariant body;
    QString mimeType;
    // Not an HTTP status: it stays only when no completion came before the wait ran out.
    int status = -1;
    std::optional<QVariantMap> headers;
    bool offMainThread = false;
};

class KesRequesterTests : public testing::Test {
protected:
    /// Sends the GET and waits for its one completion.
    Outcome get(const QUrl &url)
    {
        // Result and mutex are shared with the lambda, so a completion that comes after the wait
        // has given up writes to live memory and not to a stack frame that is gone.
        auto outcome = std::make_shared<std::optional<Outcome>>();
        auto mutex = std::make_shared<std::mutex>();
        KesRequester::sharedInstance().get(url, [outcome, mutex](const std::optional<QByteArray> &data,
                                                                 const QVariant &body,
                                                                 const QString &mimeType, int status,
                                                                 const std::optional<QVariantMap> &headers) {
            std::lock_guard lock(*mutex);
            // The failure is recorded here because the assignment below replaces the first result
            // and leaves no other trace of a second call.
            EXPECT_FALSE(outcome->has_value()) << "completed twice";
            *outcome = Outcome{data, body, mimeType, status, headers, !platform::isMainThread()};
        });
        // This has to be EXPECT: the ASSERT macros return without a value and cannot be used in a
        // function that returns one. After a time-out the default Outcome is returned.
        EXPECT_TRUE(kestest::pumpUntil(
            [&] {
                std::lock_guard lock(*mutex);
                return outcome->has_value();
            },
            20000));
        std::lock_guard lock(*mutex);
        return outcome->value_or(Outcome{});
    }

    // Members are destroyed in reverse order: the server goes first, then the defaults, and the
    // watchdog last, so it still stands while the others are torn down.
    runtimetest::Watchdog m_watchdog;
    runtimetest::ScopedMemoryDefaults m_defaults;
    LoopbackHttpServer m_server;
};

} // namespace

TEST_F(KesRequesterTests, DecodesBodiesByContentType)
{
    // The content type picks the decoder, and a failed decode ends differently by kind: bad JSON
    // is delivered as text, bad UTF-8 as no body. The PNG row gives its length, 8, because the
    // bytes contain a NUL at which a plain C string would end.
    const struct {
        const char *name;
        QByteArray contentType;
        QByteArray body;
        QVariant expectedBody;
        const char *mimeType;
    } cases[] = {
        {"JSON with charset", "application/json; charset=utf-8", R"({"a":[1,"b"]})",
         QVariantMap{{s("a"), QVariantList{1.0, s("b")}}}, "application/json"},
        {"JSON array", "application/json", "[1,2]", QVariantList{1.0, 2.0}, "application/json"},
        {"invalid JSON falls back to text", "application/json", "{nope", s("{nope"), "application/json"},
        {"binary", "image/png", QByteArray("\x89PNG\r\n\x00\x01", 8), QByteArray("\x89PNG\r\n\x00\x01", 8),
         "image/png"},
        {"SVG is text", "image/svg+xml", "<svg/>", s("<svg/>"), "image/svg+xml"},
        {"Latin-1", "text/plain; charset=ISO-8859-1", "caf\xe9", s("caf\u00e9"), "text/plain"},
        {"unknown charset decodes as UTF-8", "text/plain; charset=x-no-such-thing", "caf\xc3\xa9",
         s("caf\u00e9"), "text/plain"},
        {"windows-1252 through iconv", "text/html; charset=windows-1252", "\x93quoted\x94",
         s("\u201cquoted\u201d"), "text/html"},
        {"Shift_JIS through iconv", "text/plain; charset=Shift_JIS", "\x93\xfa\x96\x7b", s("\u65e5\u672c"),
         "text/plain"},
        {"UTF-8 that does not decode is no body", "text/plain; charset=utf-8", "\xff\xfe\xfd", QVariant(),
         "text/plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes its route, for example "JSON array" becomes "/JSON-array". Names
        // must therefore be distinct, and spaces are replaced because a request line cannot hold
        // them.
        const QByteArray path = "/" + QByteArray(c.name).replace(' ', '-');
        m_server.route(path, LoopbackResponse{200, "OK", {{"Content-Type", c.contentType}}, c.body});
        const Outcome outcome = get(m_server.url(QString::fromLatin1(path)));
        EXPECT_EQ(outcome.status, 200);
        EXPECT_EQ(outcome.mimeType, s(c.mimeType));
        EXPECT_EQ(outcome.body, c.expectedBody);
        // The type is checked apart from the value, so text handed over as raw bytes, or the
        // reverse, is told apart.
        EXPECT_EQ(outcome.body.typeId(), c.expectedBody.typeId());
        // The raw bytes arrive whatever the decoder made of them: in the last row the body is
        // invalid, yet data still holds its three bytes.
        EXPECT_EQ(outcome.data, c.body);
        ASSERT_TRUE(outcome.headers);
        // The header keeps its parameters, while mimeType above is the bare type.
        EXPECT_EQ(outcome.headers->value(s("Content-Type")).toString(), QString::fromLatin1(c.contentType));
        EXPECT_TRUE(outcome.offMainThread);
    }
}

TEST_F(KesRequesterTests, FailuresEndInTheCompletionWithTheirStatus)
{
    // A 304 without a Content-Type keeps its own status. Its data is present but empty, which is
    // how a caller tells it from a request that got no response.
    m_server.route("/304", LoopbackResponse{304, "Not Modified", {{"ETag", "\"v1\""}}, {}});
    Outcome outcome = get(m_server.url(s("/304")));
    EXPECT_EQ(outcome.status, 304);
    EXPECT_FALSE(outcome.body.isValid());
    EXPECT_TRUE(outcome.mimeType.isNull());
    ASSERT_TRUE(outcome.data);
    EXPECT_TRUE(outcome.data->isEmpty());
    ASSERT_TRUE(outcome.headers);
    EXPECT_EQ(outcome.headers->value(s("ETag")).toString(), s("\"v1\""));

    // A 200 without a Content-Type is turned into 502, but the headers of the response still reach
    // the caller.
    m_server.route("/bare", LoopbackResponse{200, "OK", {{"X-Kind", "bare"}}, "no type"});
    outcome = get(m_server.url(s("/bare")));
    EXPECT_EQ(outcome.status, 502);
    EXPECT_FALSE(outcome.body.isValid());
    ASSERT_TRUE(outcome.headers);
    EXPECT_EQ(outcome.headers->value(s("X-Kind")).toString(), s("bare"));

    // An error status suppresses the decoded body even for plain text; what the server sent is
    // found in data only.
    m_server.route("/missing", LoopbackResponse{404, "Not Found", {{"Content-Type", "text/plain"}}, "gone"});
    outcome = get(m_server.url(s("/missing")));
    EXPECT_EQ(outcome.status, 404);
    EXPECT_FALSE(outcome.body.isValid());
    EXPECT_EQ(outcome.data, QByteArray("gone"));

    // A port that nobody listens on: the listener is closed again before the request.
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of this block, so
        // the connection that follows is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    outcome = get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    // Without any HTTP response the status is 500, with neither headers nor data.
    EXPECT_EQ(outcome.status, 500);
    EXPECT_FALSE(outcome.headers);
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.body.isValid());

    // A request that cannot even start still completes.
    outcome = get(QUrl(s("ftp://127.0.0.1/file")));
    EXPECT_EQ(outcome.status, 500);
    // An empty URL takes the same way out as an unsupported scheme: get() would otherwise wait for
    // its full 20 seconds.
    outcome = get(QUrl());
    EXPECT_EQ(outcome.status, 500);
}

TEST_F(KesRequesterTests, ARedirectLoopFailsAsANetworkError)
{
    // The Location is relative and names the route itself, so each answer leads back to the same
    // request.
    m_server.route("/loop", LoopbackResponse{302, "Found", {{"Location", "/loop"}}, {}});
    const Outcome outcome = get(m_server.url(s("/loop")));
    EXPECT_EQ(outcome.status, 500);
    // None of the 302 responses is handed out: exceeding the redirect limit looks to the caller
    // like a failed connection.
    EXPECT_FALSE(outcome.headers);
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.body.isValid());
    // The first request and twenty redirects, no more.
    EXPECT_EQ(m_server.requests().size(), 21);
}

TEST_F(KesRequesterTests, RequestWithoutCompletionIsStillSent)
{
    m_server.route("/fire", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
    KesRequester::sharedInstance().get(m_server.url(s("/fire")), nullptr);
    // This shows only that the request has reached the server, not that its transfer has ended.
    EXPECT_TRUE(kestest::pumpUntil([&] { return !m_server.requests().isEmpty(); }, 10000));
    // The fire-and-forget transfer must end before the fixture's server and settings go: a request
    // behind it on the same server finishing, and a moment more, says it has.
    std::atomic<int> status{0};
    KesRequester::sharedInstance().get(
        m_server.url(s("/fire")), QVariantMap(),
        [&status](const auto &, const auto &, const auto &, int code, const auto &) { status = code; });
    // Zero can mean "not yet", because failures also complete with a status other than zero.
    EXPECT_TRUE(kestest::pumpUntil([&] { return status != 0; }, 10000));
    kestest::pumpFor(200);
}

TEST_F(KesRequesterTests, HeadersAreSentAndReplaceDefaults)
{
    m_server.route("/echo", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
    std::atomic<int> status{0};
    KesRequester::sharedInstance().get(
        m_server.url(s("/echo")),
        QVariantMap{{s("If-None-Match"), s("\"tag\"")}, {s("User-Agent"), s("kes")}},
        [&status](const auto &, const auto &, const auto &, int code, const auto &) { status = code; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return status != 0; }, 10000));
    // value(0) gives an empty array when nothing was recorded, so the checks below fail instead of
    // reading past the list.
    const QByteArray request = m_server.requests().value(0);
    EXPECT_TRUE(request.contains("If-None-Match: \"tag\"\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("User-Agent: kes\r\n"));
    // A caller's header replaces the default of the same name; sent next to it, the name would be
    // counted twice.
    EXPECT_EQ(request.count("User-Agent"), 1);
}

TEST_F(KesRequesterTests, BodyOverTheCapFailsWithoutReadingItAll)
{
    // The cap, 65536 bytes, is read from the defaults, so it has to be set before the requests
    // start.
    m_defaults.defaults().setObject(QVariant(65536.0), KesHttpMaxResponseBytesKey);
    constexpr qint64 kHuge = 256LL * 1024 * 1024;
    // Without a declared length the body is cut off while it streams in.
    m_server.route(
        "/stream",
        LoopbackResponse{200, "OK", {{"Content-Type", "application/octet-stream"}}, {}, 0, kHuge, true});
    Outcome outcome = get(m_server.url(s("/stream")));
    EXPECT_EQ(outcome.status, 500);
    EXPECT_FALSE(outcome.data);
    // The server notices the closed connection some time after the client has failed, so this
    // needs a wait of its own.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_server.streamCutShort(); }, 10000));
    // The bound is loose on purpose: socket buffers take in data beyond the cap before the server
    // sees the close. A quarter of 256 MiB is 64 MiB, still far from the whole stream.
    EXPECT_LT(m_server.streamedBytes(), kHuge / 4);

    // A declared length over the cap fails before the body is read.
    m_server.route("/declared",
                   LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, QByteArray(70000, 'y')});
    // 70000 declared bytes are over the cap of 65536.
    outcome = get(m_server.url(s("/declared")));
    EXPECT_EQ(outcome.status, 500);

    // A body of exactly 65536 bytes passes: the cap is inclusive.
    m_server.route("/small",
                   LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, QByteArray(65536, 'z')});
    outcome = get(m_server.url(s("/small")));
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.body.toString().size(), 65536);
}

TEST_F(KesRequesterTests, LimitsOfOneRequest)
{
    // Sends one GET with its own limits, in the order idle time-out, overall limit and byte cap,
    // and returns the status, or 0 if nothing completed within 10 seconds. A zero among the limits
    // does not mean "at once": the 5000-byte request below succeeds with both times at zero.
    const auto getWithin = [](const QUrl &url, const KesRequester::Limits &limits) {
        std::atomic<int> status{0};
        KesRequester::sharedInstance().get(
            url, limits,
            [&status](const auto &, const auto &, const auto &, int code, const auto &) { status = code; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return status != 0; }, 10000));
        return status.load();
    };
    m_server.route("/body",
                   LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, QByteArray(5000, 'b')});
    EXPECT_EQ(getWithin(m_server.url(s("/body")), {0, 0, 4096}), 500) << "a tighter cap of its own";
    // The body is exactly as long as this cap, which again counts as within it.
    EXPECT_EQ(getWithin(m_server.url(s("/body")), {0, 0, 5000}), 200);
    // The overall limit ends a request whatever its idle time-out allows.
    m_server.route("/slow", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "late", 3000});
    QElapsedTimer timer;
    timer.start();
    // The server holds its answer back for 3000 ms, so ending before 2500 ms shows that the 200 ms
    // limit stopped the request and not the response.
    EXPECT_EQ(getWithin(m_server.url(s("/slow")), {60000, 200, 0}), 500);
    EXPECT_LT(timer.elapsed(), 2500);
    // With the overall limit at zero, only the idle time-out of 200 ms is left to end the wait.
    EXPECT_EQ(getWithin(m_server.url(s("/slow")), {200, 0, 0}), 500) << "and the idle time-out its own";
}

TEST(KesRequesterContentType, ClassifiesMediaTypes)
{
    // Any subtype of text counts as text, and so does "text" alone; other types have to be known
    // as textual.
    for (const char *textual : {"text", "text/plain", "text/x-anything", "image/svg+xml", "application/json",
                                "application/ld+json", "application/xml", "application/xhtml+xml",
                                "application/x-www-form-urlencoded", "application/x-sh"}) {
        SCOPED_TRACE(textual);
        EXPECT_FALSE(KesRequester::mimeTypeIsBinary(s(textual)));
    }
    // What is not recognised is treated as binary, including an empty type. "image/svg" is not the
    // registered "image/svg+xml" and gets no special treatment.
    for (const char *binary :
         {"image/png", "application/octet-stream", "application/pdf", "", "application", "image/svg"}) {
        SCOPED_TRACE(binary);
        EXPECT_TRUE(KesRequester::mimeTypeIsBinary(s(binary)));
    }
    // The media type is lower-cased and loses its parameters, whereas the charset below loses its
    // quotes but keeps its case.
    EXPECT_EQ(KesRequester::parseMimeType(s("Text/HTML; Charset=\"UTF-8\"")), s("text/html"));
    EXPECT_EQ(KesRequester::parseCharset(s("text/html; charset=\"Shift_JIS\"")), s("Shift_JIS"));
    // A missing charset gives a null string, which encodingForCharset() turns into UTF-8.
    EXPECT_TRUE(KesRequester::parseCharset(s("text/html")).isNull());
    EXPECT_TRUE(KesRequester::parseMimeType(s("not a type")).isNull());
}

TEST(KesRequesterContentType, EncodingsForCharsets)
{
    // Null, empty and unknown names all end in UTF-8, so callers need no fallback of their own.
    EXPECT_EQ(KesRequester::encodingForCharset(QString()).name(), s("UTF-8"));
    EXPECT_EQ(KesRequester::encodingForCharset(s("")).name(), s("UTF-8"));
    EXPECT_EQ(KesRequester::encodingForCharset(s("no-such-charset")).name(), s("UTF-8"));
    // An iconv option behind the name does not become part of the encoding: the result is plain
    // UTF-8.
    EXPECT_EQ(KesRequester::encodingForCharset(s("UTF-8//IGNORE")).name(), s("UTF-8"));
    EXPECT_EQ(KesRequester::encodingForCharset(s("latin1")), KesTextEncoding::latin1());
    // Two bytes make one character here: D6 D0 is U+4E2D and CE C4 is U+6587.
    EXPECT_EQ(KesRequester::encodingForCharset(s("GB2312")).decode(QByteArray("\xd6\xd0\xce\xc4")),
              s("\u4e2d\u6587"));
    // The length is given because each second byte is a NUL; without it the array would end after
    // "h".
    EXPECT_EQ(KesRequester::encodingForCharset(s("utf-16le")).decode(QByteArray("h\0i\0", 4)), s("hi"));
    // 0x81 is undefined in windows-1252: not text in that charset.
    EXPECT_FALSE(KesRequester::encodingForCharset(s("windows-1252")).decode(QByteArray("\x81")));
}

// Plain HTTP may move to HTTP or HTTPS, HTTPS only to HTTPS, and a target with another scheme is
// refused from either. The host plays no part: going from a to b is allowed.
TEST(KesNetworkTransfer, RedirectsNeverLeaveHttps)
{
    const struct {
        const char *from;
        const char *to;
        bool allowed;
    } cases[] = {
        {"http://a/", "http://b/", true},   {"http://a/", "https://b/", true},
        {"https://a/", "https://b/", true}, {"https://a/", "http://a/", false},
        {"http://a/", "ftp://a/", false},   {"https://a/", "file:///etc/passwd", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(KesNetworkTransfer::isAllowedRedirect(QUrl(s(c.from)), QUrl(s(c.to))), c.allowed);
    }
}
