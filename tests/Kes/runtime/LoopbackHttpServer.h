#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests, on a thread of its own so that a test
// may block its main thread while the server answers. Each route answers with a fixed response, after an
// optional delay; a streamed route writes filler bytes as fast as the client reads them and counts what
// it wrote. With TLS it serves the self-signed certificate below (trusted by trustTestCertificate()).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace runtimetest {

inline const char kTestCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUQN6pArG+BKgOgSf1KTO91lg3uZkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxOTA5MzcxMVoYDzIxMjYxMTI1
MDkzNzExWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARSFUtSIBqaDUPSmJb2/D6rZ4fAzNrdBppZllVjB0s095OJgEwusJrz
83k6rHv1+LOeOy9Y73fYY960DNk+J+zLo2QwYjAdBgNVHQ4EFgQU78tsveLblLZO
dYP3lLk8bIM2zLswHwYDVR0jBBgwFoAU78tsveLblLZOdYP3lLk8bIM2zLswDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQDBH2KLN6KJjNqHlXkrXHN4/voXyHa9y+unvDaK1H5qNgIgAt8EuCxCqRjgnZqZ
PJhbI7d2W6/mGBuS9ilhOANfXfA=
-----END CERTIFICATE-----
)";

inline const char kTestPrivateKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgIEpdTxrKauHyGIc1
5UXakXr4upDfaaKvw18Kq3ytAJqhRANCAARSFUtSIBqaDUPSmJb2/D6rZ4fAzNrd
BppZllVjB0s095OJgEwusJrz83k6rHv1+LOeOy9Y73fYY960DNk+J+zL
-----END PRIVATE KEY-----
)";

/// Adds the test certificate to the default TLS configuration of the process (once).
inline void trustTestCertificate()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(QSslCertificate(QByteArray(kTestCertificatePem)));
        QSslConfiguration::setDefaultConfiguration(configuration);
    });
}

struct LoopbackResponse {
    int status = 200;
    QByteArray reason = "OK";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    /// Instead of the body: this many filler bytes, written as the client reads them.
    qint64 streamBytes = 0;
    /// Declare no Content-Length (the body ends with the connection).
    bool omitLength = false;
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(bool tls = false) : m_tls(tls)
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        std::promise<quint16> ready;
        QMetaObject::invokeMethod(m_context, [this, &ready] {
            if (m_tls) {
                auto *server = new QSslServer(m_context);
                QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
                configuration.setLocalCertificate(QSslCertificate(QByteArray(kTestCertificatePem)));
                configuration.setPrivateKey(QSslKey(QByteArray(kTestPrivateKeyPem), QSsl::Ec));
                configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
                server->setSslConfiguration(configuration);
                m_server = server;
            } else {
                m_server = new QTcpServer(m_context);
            }
            QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, m_context, [this] {
                while (QTcpSocket *socket = m_server->nextPendingConnection())
                    accept(socket);
            });
            m_server->listen(QHostAddress::LocalHost, 0);
            ready.set_value(m_server->serverPort());
        });
        m_port = ready.get_future().get();
    }

    ~LoopbackHttpServer()
    {
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_port)
                        .arg(pathAndQuery));
    }

    void route(const QByteArray &path, LoopbackResponse response)
    {
        std::lock_guard lock(m_mutex);
        m_routes.insert(path, std::move(response));
    }
    /// The request heads and bodies received, in order.
    QList<QByteArray> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    qint64 streamedBytes() const { return m_streamed.load(); }
    bool streamCutShort() const { return m_cutShort.load(); }

private:
    void accept(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 || socket->property("answered").toBool())
                return;
            const QByteArray head = buffer->left(end);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < end + 4 + length)
                return;
            socket->setProperty("answered", true);
            const QByteArray requestLine = head.left(head.indexOf('\r'));
            QByteArray path = requestLine.split(' ').value(1);
            if (const qsizetype query = path.indexOf('?'); query >= 0)
                path = path.left(query);
            LoopbackResponse response;
            {
                std::lock_guard lock(m_mutex);
                m_requests.append(buffer->left(end + 4 + length));
                response = m_routes.value(
                    path, LoopbackResponse{404, "Not Found", {{"Content-Type", "text/plain"}}, "missing"});
            }
            QTimer::singleShot(response.delayMs, socket,
                               [this, socket, response] { answer(socket, response); });
        });
    }

    void answer(QTcpSocket *socket, const LoopbackResponse &response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + response.reason + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        const qint64 length = response.streamBytes > 0 ? response.streamBytes : response.body.size();
        if (!response.omitLength && response.status != 304 && response.status != 204)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (response.streamBytes <= 0) {
            socket->write(response.body);
            socket->disconnectFromHost();
            return;
        }
        auto remaining = std::make_shared<qint64>(response.streamBytes);
        auto pump = [this, socket, remaining] {
            static const QByteArray chunk(64 * 1024, 'x');
            while (*remaining > 0 && socket->bytesToWrite() < 256 * 1024) {
                const qint64 size = std::min<qint64>(*remaining, chunk.size());
                socket->write(chunk.constData(), size);
                *remaining -= size;
                m_streamed += size;
            }
            if (*remaining == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        QObject::connect(socket, &QTcpSocket::disconnected, m_context, [this, remaining] {
            if (*remaining > 0)
                m_cutShort = true;
        });
        pump();
    }

    bool m_tls;
    QThread m_thread;
    QObject *m_context = nullptr;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QMap<QByteArray, LoopbackResponse> m_routes;
    QList<QByteArray> m_requests;
    std::atomic<qint64> m_streamed{0};
    std::atomic<bool> m_cutShort{false};
};

} // namespace runtimetest
