#pragma once

// An HTTPS server on the loopback interface for tests that must keep the https-only rules on: a
// certificate for 127.0.0.1 made at start by the openssl tool, fixed answers by path, and the list of
// paths asked for. It runs on the main thread's event loop, so the test pumps while a client talks to it.

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

namespace kestest {

class TestTlsServer final : public QTcpServer {
public:
    struct Answer {
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        /// When at least 0: the body's full length is announced but the connection closes after this many
        /// bytes, as an interrupted transfer does.
        qint64 closeAfterBytes = -1;
    };

    TestTlsServer();
    ~TestTlsServer() override;

    /// Makes the certificate and listens; false with the reason in error().
    bool start();
    QString error() const { return m_error; }
    QSslCertificate certificate() const { return m_certificate; }
    /// https://127.0.0.1:<port><path>
    QUrl url(const QString &path) const;
    void setAnswer(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    /// Every request's path with its query, in arrival order; unknown paths get 404 and are listed too.
    QStringList requests() const { return m_requests; }
    /// Connections accepted, including those whose client gave up during the handshake.
    int connections() const { return m_connections; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QTemporaryDir m_folder;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    QString m_error;
    int m_connections = 0;
};

} // namespace kestest
