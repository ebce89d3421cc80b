#include "Kes/extensions/KesHttpServer.h"

#include "Kes/shell/KesHealthRoute.h"

#include "Kes/extensions/HttpTestClient.h"

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "../runtime/RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using kestest::HttpTestClient;
using kestest::HttpTestResponse;

struct Call {
    QUrl url;
    QString method;
    QVariantMap headers;
    QByteArray body;
    bool onMainThread = false;
};

// Records every call and answers with the given block (by default a text naming the path and query).
class RecordingHandler : public KesHttpRequestHandling {
public:
    using Answer = std::function<std::optional<QVariantMap>(const Call &call)>;

    explicit RecordingHandler(Answer answer = {}) : m_answer(std::move(answer)) {}

    std::optional<QVariantMap> handleHttpRequestUrl(const QUrl &url, const QString &method,
                                                    const QVariantMap &headers,
                                                    const QByteArray &body) override
    {
        const Call call{url, method, headers, body, platform::isMainThread()};
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
        }
        if (m_answer)
            return m_answer(call);
        return QVariantMap{{QStringLiteral("body"), url.path() + QLatin1Char('?') + url.query()},
                           {QStringLiteral("status"), 200},
                           {QStringLiteral("contentType"), QStringLiteral("text/plain")}};
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    Answer m_answer;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// A main-thread route whose handler says it answers from memory on any thread.
class AtOnceHandler : public RecordingHandler {
public:
    bool answersAtOnce() const override { return true; }
};

// A client on a bare socket, outside the event loop: it never reacts to the server's end of the stream,
// so a connection the server closes the orderly way stays open on its side. Every wait is bounded.
class BareClient {
public:
    explicit BareClient(quint16 port) : m_port(port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval guard{10, 0}; // only guards against a hang
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~BareClient() { ::close(m_fd); }
    BareClient(const BareClient &) = delete;
    BareClient &operator=(const BareClient &) = delete;

    QByteArray get(const QByteArray &path) const
    {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n\r\n";
    }
    /// The status of the answer to the request, framed by its Content-Length; 0 when the connection
    /// ended or failed first.
    int statusOf(const QByteArray &request)
    {
        if (!m_connected || ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) < 0)
            return 0;
        QByteArray received;
        qsizetype headerEnd = -1;
        qsizetype length = 0;
        while (headerEnd < 0 || received.size() < headerEnd + 4 + length) {
            char buffer[4096];
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                return 0;
            received.append(buffer, count);
            if (headerEnd < 0 && (headerEnd = received.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype field = received.toLower().indexOf("\r\ncontent-length:");
                if (field >= 0 && field < headerEnd)
                    length = received.mid(field + 17, received.indexOf("\r\n", field + 2) - field - 17)
                                 .trimmed()
                                 .toLongLong();
            }
        }
        return received.mid(9, 3).toInt();
    }
    /// Whether the server has ended the connection (an end of stream or a reset, nothing else unread).
    bool wasEnded()
    {
        char byte;
        return ::recv(m_fd, &byte, 1, 0) <= 0;
    }

private:
    quint16 m_port;
    int m_fd = -1;
    bool m_connected = false;
};

class KesHttpServerTest : public ::testing::Test {
protected:
    // The clients here never close first, so a short wait before the server closes keeps the tests quick.
    static KesHttpLimits testLimits()
    {
        KesHttpLimits limits;
        limits.lingerMs = 100;
        return limits;
    }

    void startServer(const KesHttpLimits &limits = testLimits())
    {
        m_server = std::make_unique<KesHttpServer>(0, limits);
        m_server->registerHandler(QStringLiteral("icon"), true, m_icon);
        m_server->registerHandler(QStringLiteral("main"), false, m_main);
        ASSERT_TRUE(m_server->start()) << m_server->lastError().toStdString();
        ASSERT_NE(m_server->port(), 0);
    }

    std::unique_ptr<HttpTestClient> connectedClient()
    {
        auto client = std::make_unique<HttpTestClient>(m_server->port());
        EXPECT_TRUE(client->connectToServer());
        return client;
    }

    // The status of one request on a new connection; 0 when the connection closed without an answer.
    int statusOf(const QByteArray &request)
    {
        auto client = connectedClient();
        return statusOn(*client, request);
    }

    static int statusOn(HttpTestClient &client, const QByteArray &request)
    {
        const std::optional<HttpTestResponse> response = client.request(request);
        return response ? response->status : 0;
    }

    QByteArray host() const { return "Host: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n"; }

    std::shared_ptr<RecordingHandler> m_icon = std::make_shared<RecordingHandler>();
    std::shared_ptr<RecordingHandler> m_main = std::make_shared<RecordingHandler>();
    std::unique_ptr<KesHttpServer> m_server;
};

TEST_F(KesHttpServerTest, RoutesByTheFirstPathComponent)
{
    startServer();
    struct Case {
        QByteArray path;
        bool reachesIcon;
    };
    const std::vector<Case> cases = {
        {"/icon/abc?x=1", true},
        {"/icon", true},
        {"/icon/", true},
        {"/icon//a", true},
        {"/Icon", false},
        {"/", false},
        {"/nope", false},
        {"/iconx", false},
        // The path as sent names the route: no tidying, no decoding.
        {"//icon//a", false},
        {"/%69con", false},
        {"/ic%6Fn/a", false},
    };
    auto client = connectedClient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.constData());
        const std::size_t before = m_icon->calls().size();
        const std::optional<HttpTestResponse> response = client->request(client->get(c.path));
        ASSERT_TRUE(response);
        EXPECT_EQ(m_icon->calls().size(), before + (c.reachesIcon ? 1 : 0));
        if (c.reachesIcon) {
            EXPECT_EQ(response->status, 200);
        } else {
            EXPECT_EQ(response->status, 404);
            EXPECT_EQ(response->body, "Not found\n");
            EXPECT_EQ(response->header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
}

TEST_F(KesHttpServerTest, HandsTheRequestToTheHandlerAndItsAnswerToTheClient)
{
    startServer();
    auto handler = std::make_shared<RecordingHandler>([](const Call &call) -> std::optional<QVariantMap> {
        QVariantMap answer{{QStringLiteral("status"), 201},
                           {QStringLiteral("contentType"), QStringLiteral("application/json")},
                           {QStringLiteral("headers"), QVariantMap{{QStringLiteral("X-Echo"), call.method}}}};
        // The same text as a string gains the charset, as data it does not.
        if (call.url.query() == QLatin1String("data"))
            answer.insert(QStringLiteral("body"), QByteArray("{}"));
        else
            answer.insert(QStringLiteral("body"), QStringLiteral("{}"));
        return answer;
    });
    m_server->registerHandler(QStringLiteral("echo"), true, handler);

    auto client = connectedClient();
    const QByteArray port = QByteArray::number(m_server->port());
    std::optional<HttpTestResponse> response =
        client->request("POST /echo/x?y=1 HTTP/1.1\r\nHost: localhost:" + port +
                        "\r\nx-custom: a\r\ncontent-length: 5\r\n\r\nhello");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->reason, "Created");
    EXPECT_EQ(response->header("X-Echo"), "POST");
    EXPECT_EQ(response->header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(response->body, "{}");

    ASSERT_EQ(handler->calls().size(), 1u);
    const Call call = handler->calls().front();
    EXPECT_EQ(call.url, QUrl(QStringLiteral("http://localhost:") + QString::fromLatin1(port) +
                             QStringLiteral("/echo/x?y=1")));
    EXPECT_EQ(call.method, QStringLiteral("POST"));
    EXPECT_EQ(call.headers.value(QStringLiteral("X-Custom")), QStringLiteral("a"));
    EXPECT_EQ(call.body, "hello");

    response = client->request(client->get("/echo?data"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("Content-Type"), "application/json");

    // An answer to HEAD has the length of the body but not the body; the connection stays usable.
    response = client->request("HEAD /echo HTTP/1.1\r\n" + host() + "\r\n", true);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("Content-Length"), "2");
    response = client->request(client->get("/echo"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "{}");
    EXPECT_TRUE(client->unreadBytes().isEmpty());
}

TEST_F(KesHttpServerTest, AnswersLargerThanTheSendBufferArriveWholeAndInOrder)
{
    startServer();
    // Several megabytes: far more than the system takes at once, so most of each answer waits.
    QByteArray large(6 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('a' + (i * 7 + i / 4093) % 26);
    m_server->registerHandler(
        QStringLiteral("large"), true, std::make_shared<RecordingHandler>([&](const Call &call) {
            return QVariantMap{
                {QStringLiteral("body"), call.url.query() == "small" ? QByteArray("small") : large}};
        }));
    auto client = connectedClient();
    // Pipelined, so that the second and third answers are written while the first still waits.
    client->send(client->get("/large") + client->get("/large?small") + client->get("/large"));
    for (const QByteArray &expected : {large, QByteArray("small"), large}) {
        const std::optional<HttpTestResponse> response = client->readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->header("Content-Length"), QByteArray::number(expected.size()));
        EXPECT_TRUE(response->body == expected);
    }
    EXPECT_TRUE(client->isOpen());
}

TEST_F(KesHttpServerTest, AHandlerThatAnswersAtOnceIsAnsweredWhileTheMainThreadIsBusy)
{
    startServer();
    auto atOnce = std::make_shared<AtOnceHandler>();
    m_server->registerHandler(QStringLiteral("now"), false, atOnce);
    // The main thread waits in the requests themselves and runs no event loop: only the server's own
    // thread can answer them.
    BareClient client(m_server->port());
    EXPECT_EQ(client.statusOf(client.get("/now?1")), 200);
    EXPECT_EQ(client.statusOf(client.get("/now?2")), 200);
    ASSERT_EQ(atOnce->calls().size(), 2u);
    EXPECT_FALSE(atOnce->calls().front().onMainThread);
    EXPECT_FALSE(atOnce->calls().back().onMainThread);

    // A long pipeline is answered whole and in order.
    auto pipelined = connectedClient();
    QByteArray requests;
    for (int i = 0; i < 500; ++i)
        requests += pipelined->get("/now?" + QByteArray::number(i));
    pipelined->send(requests);
    for (int i = 0; i < 500; ++i) {
        const std::optional<HttpTestResponse> response = pipelined->readResponse();
        ASSERT_TRUE(response) << i;
        EXPECT_EQ(response->body, "/now?" + QByteArray::number(i));
    }
}

TEST_F(KesHttpServerTest, RunsMainRoutesOnTheMainThreadAndBackgroundRoutesOffIt)
{
    startServer();
    auto client = connectedClient();
    ASSERT_TRUE(client->request(client->get("/main")));
    ASSERT_TRUE(client->request(client->get("/icon")));
    ASSERT_EQ(m_main->calls().size(), 1u);
    ASSERT_EQ(m_icon->calls().size(), 1u);
    EXPECT_TRUE(m_main->calls().front().onMainThread);
    EXPECT_FALSE(m_icon->calls().front().onMainThread);
}

TEST_F(KesHttpServerTest, DeclinedAndFailedRequests)
{
    startServer();
    m_server->registerHandler(QStringLiteral("decline"), false,
                              std::make_shared<RecordingHandler>([](const Call &) { return std::nullopt; }));
    m_server->registerHandler(
        QStringLiteral("throw"), true,
        std::make_shared<RecordingHandler>(
            [](const Call &) -> std::optional<QVariantMap> { throw std::runtime_error("broken"); }));
    platform::ScopedRecordingSystemLog log;
    auto client = connectedClient();
    std::optional<HttpTestResponse> response = client->request(client->get("/decline"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, "Not found\n");

    response = client->request(client->get("/throw"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_TRUE(client->waitForClose());
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(KesHttpServerTest, AnswersOnlyOnceTheWholeBodyArrived)
{
    startServer();
    auto client = connectedClient();
    client->send("POST /icon HTTP/1.1\r\n" + host() + "Content-Length: 10\r\n\r\n0123");
    // The rest comes in a later write; an early answer would carry the first four bytes only.
    kestest::pumpFor(50);
    client->send("456789");
    ASSERT_TRUE(client->readResponse());
    ASSERT_EQ(m_icon->calls().size(), 1u);
    EXPECT_EQ(m_icon->calls().front().body, "0123456789");
}

TEST_F(KesHttpServerTest, KeepsConnectionsOpenUntilTheClientAsksForTheClose)
{
    startServer();
    auto client = connectedClient();
    ASSERT_TRUE(client->request(client->get("/icon/1")));
    ASSERT_TRUE(client->request(client->get("/icon/2")));
    EXPECT_TRUE(client->isOpen());

    const std::optional<HttpTestResponse> last =
        client->request(client->get("/icon/3", "Connection: Close\r\n"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->status, 200);
    EXPECT_EQ(last->header("Connection"), "close");
    EXPECT_TRUE(client->waitForClose());
    EXPECT_EQ(m_icon->calls().size(), 3u);

    // HTTP/1.0 closes unless it asks to keep the connection.
    auto old = connectedClient();
    ASSERT_TRUE(old->request("GET /icon HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    EXPECT_TRUE(old->isOpen());
    ASSERT_TRUE(old->request("GET /icon HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(old->waitForClose());
}

TEST_F(KesHttpServerTest, SaysWhetherTheConnectionStays)
{
    startServer();
    const QByteArray keptHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                "Content-Length: 6\r\nConnection: keep-alive\r\n";
    const QByteArray closedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                  "Content-Length: 6\r\nConnection: close\r\n";
    const QByteArray openHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                "Content-Length: 6\r\n";
    struct Case {
        QByteArray request;
        QByteArray head;
        bool staysOpen;
    };
    const std::vector<Case> cases = {
        // An HTTP/1.0 client takes an answer without the header to end at the close, and waits for it.
        {"GET /icon HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", keptHead, true},
        {"GET /icon HTTP/1.0\r\n" + host() + "Connection: keep-alive\r\n\r\n", keptHead, true},
        {"GET /icon HTTP/1.0\r\n\r\n", closedHead, false},
        {"GET /icon HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n", closedHead, false},
        {"GET /icon HTTP/1.1\r\n" + host() + "\r\n", openHead, true},
        {"GET /icon HTTP/1.1\r\n" + host() + "Connection: keep-alive\r\n\r\n", openHead, true},
        {"GET /icon HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n", closedHead, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.constData());
        auto client = connectedClient();
        const std::optional<HttpTestResponse> response = client->request(c.request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->head, c.head);
        EXPECT_EQ(response->body, "/icon?");
        if (c.staysOpen) {
            // The same connection takes the next request.
            const std::optional<HttpTestResponse> next = client->request(c.request);
            ASSERT_TRUE(next);
            EXPECT_EQ(next->head, c.head);
            EXPECT_TRUE(client->isOpen());
        } else {
            EXPECT_TRUE(client->waitForClose());
        }
    }

    // An HTTP/1.0 client on one kept connection, whose last request lets it end.
    BareClient old(m_server->port());
    EXPECT_EQ(old.statusOf("GET /icon HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"), 200);
    EXPECT_EQ(old.statusOf("GET /icon HTTP/1.0\r\n\r\n"), 200);
    EXPECT_TRUE(old.wasEnded());
}

TEST_F(KesHttpServerTest, AnswersPipelinedRequestsInOrder)
{
    startServer();
    auto client = connectedClient();
    client->send(client->get("/icon?1") + "POST /main?2 HTTP/1.1\r\n" + host() +
                 "Content-Length: 1\r\n\r\nx" + client->get("/icon?3"));
    for (const char *expected : {"/icon?1", "/main?2", "/icon?3"}) {
        const std::optional<HttpTestResponse> response = client->readResponse();
        ASSERT_TRUE(response) << expected;
        EXPECT_EQ(response->body, expected);
    }
}

TEST_F(KesHttpServerTest, RefusesRequestsThatDoNotNameThisMachine)
{
    startServer();
    const QByteArray port = QByteArray::number(m_server->port());
    struct Case {
        QByteArray requestHead;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET /icon HTTP/1.1\r\nHost: localhost:" + port, 200},
        {"GET /icon HTTP/1.1\r\nHost: LOCALHOST", 200},
        {"GET /icon HTTP/1.1\r\nHost: 127.0.0.1:" + port, 200},
        {"GET /icon HTTP/1.1\r\nHost: [::1]:" + port, 200},
        {"GET http://localhost:" + port + "/icon HTTP/1.1\r\nHost: evil.example", 200},
        // What a page whose own name resolves to 127.0.0.1 sends.
        {"GET /icon HTTP/1.1\r\nHost: evil.example:" + port, 403},
        {"GET /icon HTTP/1.1\r\nHost: localhost.evil.example", 403},
        {"GET /icon HTTP/1.1\r\nHost: 127.0.0.1.evil.example", 403},
        {"GET http://evil.example/icon HTTP/1.1\r\nHost: localhost", 403},
        {"GET /icon HTTP/1.1", 400},
        {"GET /icon HTTP/1.1\r\nHost: ", 400},
        {"GET /icon HTTP/1.1\r\nHost: evil.example@localhost", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requestHead.constData());
        auto client = connectedClient();
        const std::optional<HttpTestResponse> response = client->request(c.requestHead + "\r\n\r\n");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(response->header("Connection"), "close");
            EXPECT_TRUE(client->waitForClose());
        }
    }
    EXPECT_EQ(m_icon->calls().size(), 5u);
}

TEST_F(KesHttpServerTest, AnswersRequestsBeyondTheLimitsAndCloses)
{
    KesHttpLimits limits = testLimits();
    limits.maxHeaderBytes = 512;
    limits.maxHeaderFields = 8;
    limits.maxBodyBytes = 64;
    startServer(limits);
    struct Case {
        const char *name;
        QByteArray request;
        int status; // 0: closed without an answer
    };
    const std::vector<Case> cases = {
        {"long header", "GET /icon HTTP/1.1\r\n" + host() + "X-Long: " + QByteArray(600, 'a') + "\r\n\r\n",
         431},
        {"header without end", "GET /icon HTTP/1.1\r\nX-Long: " + QByteArray(600, 'a'), 431},
        {"many fields", "GET /icon HTTP/1.1\r\n" + host() + QByteArray("X: 1\r\n").repeated(8) + "\r\n", 431},
        {"large body", "POST /icon HTTP/1.1\r\n" + host() + "Content-Length: 65\r\n\r\n", 413},
        // The unread body must not reset the connection before the answer is read.
        {"large body sent along",
         "POST /icon HTTP/1.1\r\n" + host() + "Content-Length: 6500\r\n\r\n" + QByteArray(6500, 'b'), 413},
        {"chunked body", "POST /icon HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n", 501},
        {"not HTTP", "hello there\r\n\r\n", 0},
        {"other version", "GET /icon HTTP/2.0\r\n\r\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto client = connectedClient();
        const std::optional<HttpTestResponse> response = client->request(c.request);
        EXPECT_TRUE(client->waitForClose());
        if (c.status == 0) {
            EXPECT_FALSE(response);
            EXPECT_TRUE(client->unreadBytes().isEmpty());
        } else {
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, c.status);
        }
    }
    EXPECT_TRUE(m_icon->calls().empty());
    EXPECT_EQ(
        statusOf("POST /icon HTTP/1.1\r\n" + host() + "Content-Length: 64\r\n\r\n" + QByteArray(64, 'b')),
        200);
}

TEST_F(KesHttpServerTest, AtTheLimitTheLongestIdleConnectionMakesRoom)
{
    KesHttpLimits limits = testLimits();
    limits.maxConnections = 2;
    startServer(limits);
    auto first = connectedClient();
    auto second = connectedClient();
    ASSERT_TRUE(first->request(first->get("/icon")));
    ASSERT_TRUE(second->request(second->get("/icon")));

    // Both wait idle: the one idle longest (the first) is closed in order, the newcomer is served.
    auto third = connectedClient();
    const std::optional<HttpTestResponse> served = third->request(third->get("/icon"));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(first->waitForClose());
    EXPECT_TRUE(first->unreadBytes().isEmpty());
    EXPECT_TRUE(second->isOpen());
    EXPECT_TRUE(second->request(second->get("/icon")));

    // Connections in the middle of a request are never closed for a newcomer: it is turned away.
    second->send("GET /icon HTTP/1.1\r\n");
    third->send("GET /icon HTTP/1.1\r\n");
    kestest::pumpFor(200); // time for the server thread to read both partial requests
    auto fourth = connectedClient();
    const std::optional<HttpTestResponse> refused = fourth->request(fourth->get("/icon"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_TRUE(fourth->waitForClose());
    // The requests being received are not disturbed by it.
    second->send(host() + "\r\n");
    const std::optional<HttpTestResponse> finished = second->readResponse();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 200);
}

TEST_F(KesHttpServerTest, AHundredIdleClientsLeaveRoomForAHealthRequest)
{
    startServer(); // the shipped limits but for the wait before a close
    m_server->registerHandler(QStringLiteral("health"), false,
                              std::make_shared<KesHealthRoute>(QDateTime::currentDateTimeUtc()));
    std::vector<std::unique_ptr<HttpTestClient>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(connectedClient());
        // Half of them kept alive after a request, half never asked anything.
        if (i % 2 == 0)
            ASSERT_TRUE(idle.back()->request(idle.back()->get("/icon"))) << i;
    }
    auto newcomer = connectedClient();
    const std::optional<HttpTestResponse> response = newcomer->request(newcomer->get("/health"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body.contains("\"uptimeSeconds\"")) << response->body.constData();
    int open = 0;
    kestest::pumpUntil([&] {
        open = 0;
        for (const auto &client : idle)
            open += client->isOpen() ? 1 : 0;
        return open <= KesHttpDefaultMaxConnections;
    });
    EXPECT_LE(open, KesHttpDefaultMaxConnections) << "the server holds no more connections than its limit";
}

TEST_F(KesHttpServerTest, IdleClientsThatNeverCloseCannotCrowdOutANewcomer)
{
    // The shipped limits, with a wait before a close far longer than the test: a connection made room
    // for that still waited for its client to close would keep holding its place.
    KesHttpLimits limits;
    limits.lingerMs = 600'000;
    startServer(limits);
    m_server->registerHandler(QStringLiteral("health"), true,
                              std::make_shared<KesHealthRoute>(QDateTime::currentDateTimeUtc()));
    // A hundred keep-alive clients, each after one request. Unlike a QTcpSocket, a bare socket does not
    // close when the server ends its side: like clients that keep their connection until they exit.
    std::vector<std::unique_ptr<BareClient>> idle;
    int served = 0;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<BareClient>(m_server->port()));
        served += idle.back()->statusOf(idle.back()->get("/icon")) == 200 ? 1 : 0;
    }
    EXPECT_EQ(served, 100);
    BareClient newcomer(m_server->port());
    EXPECT_EQ(newcomer.statusOf(newcomer.get("/health")), 200);
    // The one idle longest made room first, at once and without waiting for it.
    EXPECT_TRUE(idle.front()->wasEnded());
}

TEST_F(KesHttpServerTest, AnAnswerThatEndsTheConnectionClosesAtOnce)
{
    KesHttpLimits limits = testLimits();
    // Far longer than any wait of the test client: a close that waited for it would be missed.
    limits.lingerMs = 60'000;
    startServer(limits);
    for (const QByteArray &request :
         {HttpTestClient(m_server->port()).get("/icon", "Connection: close\r\n"),
          "POST /icon HTTP/1.1\r\n" + host() + "Content-Length: 9999999999\r\n\r\n"}) {
        SCOPED_TRACE(request.constData());
        auto client = connectedClient();
        const std::optional<HttpTestResponse> response = client->request(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->header("Connection"), "close");
        EXPECT_TRUE(client->waitForClose());
    }
}

TEST_F(KesHttpServerTest, ClosesIdleAndStalledConnections)
{
    KesHttpLimits limits = testLimits();
    limits.idleTimeoutMs = 100;
    limits.requestTimeoutMs = 100;
    startServer(limits);

    auto silent = connectedClient();
    EXPECT_TRUE(silent->waitForClose());
    EXPECT_TRUE(silent->unreadBytes().isEmpty());

    auto served = connectedClient();
    ASSERT_TRUE(served->request(served->get("/icon")));
    EXPECT_TRUE(served->waitForClose());

    // A request that never completes, however slowly its bytes trickle in, is answered 408.
    auto stalled = connectedClient();
    stalled->send("GET /icon HTTP/1.1\r\n");
    const std::optional<HttpTestResponse> response = stalled->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 408);
    EXPECT_TRUE(stalled->waitForClose());
}

TEST_F(KesHttpServerTest, AHalfSentRequestHoldsUpNoOtherClient)
{
    startServer();
    auto slow = connectedClient();
    slow->send("POST /main?slow HTTP/1.1\r\n" + host() + "Content-Length: 4\r\n\r\nab");
    auto fast = connectedClient();
    const std::optional<HttpTestResponse> fastResponse = fast->request(fast->get("/main?fast"));
    ASSERT_TRUE(fastResponse);
    EXPECT_EQ(fastResponse->body, "/main?fast");
    EXPECT_EQ(m_main->calls().size(), 1u);

    slow->send("cd");
    const std::optional<HttpTestResponse> slowResponse = slow->readResponse();
    ASSERT_TRUE(slowResponse);
    EXPECT_EQ(slowResponse->body, "/main?slow");
    EXPECT_EQ(m_main->calls().back().body, "abcd");
}

TEST_F(KesHttpServerTest, SendsContinueWhenTheClientWaitsForIt)
{
    startServer();
    auto client = connectedClient();
    client->send("PUT /icon HTTP/1.1\r\n" + host() + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    const std::optional<HttpTestResponse> interim = client->readResponse();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    client->send("ok");
    const std::optional<HttpTestResponse> response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(m_icon->calls().front().body, "ok");

    // A refused request is answered before its body is sent.
    auto refused = connectedClient();
    refused->send(
        "PUT /icon HTTP/1.1\r\nHost: evil.example\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    const std::optional<HttpTestResponse> forbidden = refused->readResponse();
    ASSERT_TRUE(forbidden);
    EXPECT_EQ(forbidden->status, 403);
    EXPECT_TRUE(refused->waitForClose());
}

TEST_F(KesHttpServerTest, RoutesCanBeRegisteredAndReplacedWhileListening)
{
    startServer();
    auto client = connectedClient();
    EXPECT_EQ(statusOn(*client, client->get("/late")), 404);

    auto first = std::make_shared<RecordingHandler>();
    m_server->registerHandler(QStringLiteral("late"), true, first);
    EXPECT_EQ(statusOn(*client, client->get("/late")), 200);

    auto second = std::make_shared<RecordingHandler>();
    m_server->registerHandler(QStringLiteral("late"), false, second);
    EXPECT_EQ(statusOn(*client, client->get("/late")), 200);
    EXPECT_EQ(first->calls().size(), 1u);
    EXPECT_EQ(second->calls().size(), 1u);

    const auto handlers = m_server->handlers();
    EXPECT_EQ(handlers.keys(),
              (QStringList{QStringLiteral("icon"), QStringLiteral("late"), QStringLiteral("main")}));
    EXPECT_EQ(handlers.value(QStringLiteral("late"))->handler(), second);
    EXPECT_FALSE(handlers.value(QStringLiteral("late"))->background());
}

TEST_F(KesHttpServerTest, StopClosesEveryConnectionAndTheSocket)
{
    startServer();
    const quint16 port = m_server->port();
    auto client = connectedClient();
    ASSERT_TRUE(client->request(client->get("/icon")));
    auto idle = connectedClient();

    m_server->stop();
    EXPECT_FALSE(m_server->isListening());
    EXPECT_TRUE(client->waitForClose());
    EXPECT_TRUE(idle->waitForClose());
    HttpTestClient after(port);
    EXPECT_FALSE(after.connectToServer());
    m_server->stop();

    // A stopped server can listen again.
    EXPECT_TRUE(m_server->start());
    EXPECT_EQ(statusOf("GET /icon HTTP/1.1\r\n" + host() + "\r\n"), 200);
}

TEST(KesHttpServer, StartFailsOnATakenPort)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    KesHttpServer server(taken.serverPort());
    EXPECT_FALSE(server.start());
    EXPECT_EQ(server.lastError(), QStringLiteral("Unable to bind socket to address."));
    EXPECT_FALSE(server.isListening());
    server.stop();
    EXPECT_FALSE(server.isListening());

    // A server that never started stops harmlessly.
    KesHttpServer unused(0);
    unused.stop();
    EXPECT_FALSE(unused.isListening());
}

// Redirects name "localhost", which clients may try as ::1 first: the server holds that twin of its port,
// answers there, and treats a port whose twin someone else holds as taken.
TEST(KesHttpServer, HoldsTheIPv6LoopbackTwinOfItsPort)
{
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            GTEST_SKIP() << "this system has no IPv6 loopback";
    }
    KesHttpServer server(0);
    server.registerHandler(QStringLiteral("icon"), true, std::make_shared<RecordingHandler>());
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    EXPECT_TRUE(server.listensOnIPv6Loopback());
    QTcpServer intruder;
    EXPECT_FALSE(intruder.listen(QHostAddress::LocalHostIPv6, server.port()));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHostIPv6, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /icon/x HTTP/1.1\r\nHost: [::1]:" + QByteArray::number(server.port()) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray received;
    while (socket.waitForReadyRead(5000))
        received += socket.readAll();
    received += socket.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.constData();
    server.stop();

    QTcpServer twin;
    ASSERT_TRUE(twin.listen(QHostAddress::LocalHostIPv6, 0));
    KesHttpServer blocked(twin.serverPort());
    EXPECT_FALSE(blocked.start());
    EXPECT_FALSE(blocked.isListening());
    // Nothing of the failed start stays open: the IPv4 port is free again.
    QTcpServer v4;
    EXPECT_TRUE(v4.listen(QHostAddress::LocalHost, twin.serverPort()));
}

} // namespace

namespace {

// A route for this machine only stays so while the server listens on every interface: a client on
// another address gets 403 before the handler is asked, while other routes answer it.
TEST(KesHttpServer, LoopbackOnlyRoutesRefuseOtherPeers)
{
    QHostAddress outside;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            outside = address;
            break;
        }
    }
    if (outside.isNull())
        GTEST_SKIP() << "this machine has no address besides loopback";
    runtimetest::ScopedMemoryDefaults defaults;
    defaults.defaults().setBool(true, KesHttpServerAllInterfacesKey);
    auto local = std::make_shared<RecordingHandler>();
    KesHttpServer server(0);
    server.registerHandler(QStringLiteral("local"), true, local, true);
    server.registerHandler(QStringLiteral("open"), true, std::make_shared<RecordingHandler>());
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();

    const auto statusFrom = [&](const QHostAddress &address, const QByteArray &route) {
        QTcpSocket socket;
        socket.connectToHost(address, server.port());
        if (!socket.waitForConnected(5000))
            return 0;
        socket.write("GET /" + route + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        QByteArray received;
        while (socket.waitForReadyRead(5000))
            received += socket.readAll();
        received += socket.readAll();
        return received.mid(9, 3).toInt();
    };
    EXPECT_EQ(statusFrom(outside, "local"), 403);
    EXPECT_TRUE(local->calls().empty());
    EXPECT_EQ(statusFrom(outside, "open"), 200);
    EXPECT_EQ(statusFrom(QHostAddress::LocalHost, "local"), 200);
    EXPECT_EQ(local->calls().size(), 1u);
    server.stop();
}

} // namespace
