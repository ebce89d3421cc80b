// The running program's "health" route as a local tool meets it: the built Kestrix with a fresh home, its
// server found among the ports it listens on, asked over a plain socket like an HTTP/1.0 client that
// keeps its connection.

#include "XVKit/HVSupportUtils.h"
#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// One connection on a blocking socket; every wait is bounded and only guards against a hang.
class PlainClient {
public:
    explicit PlainClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval guard{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~PlainClient() { ::close(m_fd); }
    PlainClient(const PlainClient &) = delete;
    PlainClient &operator=(const PlainClient &) = delete;

    /// The answer's head (status line and header lines, each with its CRLF) and body, framed by its
    /// Content-Length; empty when the connection ended first.
    std::pair<QByteArray, QByteArray> ask(const QByteArray &request)
    {
        if (!m_connected || ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) < 0)
            return {};
        QByteArray received;
        qsizetype headEnd = -1;
        qsizetype length = 0;
        while (headEnd < 0 || received.size() < headEnd + 4 + length) {
            char buffer[4096];
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                return {};
            received.append(buffer, count);
            if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype field = received.indexOf("\r\nContent-Length: ");
                if (field >= 0 && field < headEnd)
                    length = received.mid(field + 18, received.indexOf("\r\n", field + 2) - field - 18)
                                 .toLongLong();
            }
        }
        return {received.left(headEnd + 2), received.mid(headEnd + 4, length)};
    }
    /// Whether the server has ended the connection.
    bool wasEnded()
    {
        char byte;
        return ::recv(m_fd, &byte, 1, 0) <= 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

TEST(KesHealthRouteDesktop, AnHttp10ClientKeepsItsConnectionAndReadsTheFacts)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run inside scripts/test-desktop.sh";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    const QList<quint16> ports = kestrix.listeningPorts();
    ASSERT_FALSE(ports.isEmpty());

    PlainClient client(ports.first());
    const QByteArray keepAlive = "GET /health HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto [head, body] = client.ask(keepAlive);
        ASSERT_FALSE(body.isEmpty());
        EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nVary: Origin\r\nContent-Type: application/json; charset=utf-8\r\n"
                        "Content-Length: " +
                            QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n");
        const QJsonObject health = QJsonDocument::fromJson(body).object();
        EXPECT_EQ(health.value("application").toString(), "com.harrowind.kestrix");
        EXPECT_EQ(health.value("releaseChannel").toString(), "production");
        EXPECT_EQ(health.value("releaseEdition").toString(), "standalone");
        EXPECT_EQ(health.value("versionString").toString(), "1.0.0");
#ifdef KES_DEVELOPMENT_BUILD
        // A development build's bundle version; a release carries the build number.
        EXPECT_EQ(health.value("versionNumber").toInt(), 9999999);
#else
        EXPECT_EQ(health.value("versionNumber").toInt(), 3942);
#endif
        EXPECT_EQ(health.value("osVersion").toString(), HVSupportUtils::systemVersionDescription());
        EXPECT_EQ(health.value("hardwareModel").toString(), HVSupportUtils::hardwareModel());
        EXPECT_GE(health.value("uptimeSeconds").toInt(-1), 0);
        EXPECT_EQ(health.size(), 8);
    }
    // A plain HTTP/1.0 request on the same connection is its last.
    const auto [head, body] = client.ask("GET /health HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(head.endsWith("\r\nConnection: close\r\n"));
    EXPECT_FALSE(body.isEmpty());
    EXPECT_TRUE(client.wasEnded());
    EXPECT_TRUE(kestrix.isRunning());
    kestrix.stop();
}

} // namespace
