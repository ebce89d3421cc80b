#include "TestTlsServer.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>

namespace kestest {

TestTlsServer::TestTlsServer() = default;

TestTlsServer::~TestTlsServer()
{
    close();
}

bool TestTlsServer::start()
{
    const QString keyPath = m_folder.filePath(QStringLiteral("key.pem"));
    const QString certPath = m_folder.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-addext"),
         QStringLiteral("basicConstraints=critical,CA:TRUE")});
    // A missing openssl binary also ends here, since waitForFinished() returns false when the
    // process never started.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read the certificate");
        return false;
    }
    m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull()) {
        m_error = QStringLiteral("the certificate or key does not load");
        return false;
    }
    // Port 0 lets the system pick a free port, which url() reads back through serverPort().
    if (!listen(QHostAddress::LocalHost, 0)) {
        m_error = errorString();
        return false;
    }
    return true;
}

QUrl TestTlsServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void TestTlsServer::incomingConnection(qintptr descriptor)
{
    ++m_connections;
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    auto *buffer = new QByteArray;
    // The readyRead handler holds a raw pointer to the buffer, so it is freed only when the socket
    // itself is destroyed.
    connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        // Headers may arrive in several pieces; nothing is answered until the blank line that ends
        // them is in.
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        buffer->clear();
        const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
        m_requests.append(path);
        // For "GET /a?x=1 HTTP/1.1" the list records "/a?x=1", while the answer is looked up under
        // "/a".
        const QString bare = path.section(u'?', 0, 0);
        if (!m_answers.contains(bare)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const Answer &answer = m_answers[bare];
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType + "\r\nContent-Length: " +
                      QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n");
        // With a 100-byte body and closeAfterBytes 40, the header says 100 and 40 bytes follow; 0
        // sends the headers alone.
        socket->write(answer.closeAfterBytes >= 0 ? answer.body.left(answer.closeAfterBytes) : answer.body);
        // Closing waits until the pending bytes are written, so the answer is not cut short here.
        socket->disconnectFromHost();
    });
    socket->startServerEncryption();
}

} // namespace kestest
