/*
 * Sends raw HTTP bytes over one socket and cuts the answers out of a growing buffer. The readyRead
 * signal and the waiting loops both move received bytes into m_buffer, and takeResponse removes
 * one complete response at a time, leaving the bytes of a following one for the next call. Connect
 * before sending.
 */
#include "Kes/extensions/HttpTestClient.h"

#include "support/TestSupport.h"

#include <QHostAddress>

namespace kestest {

namespace {

// Parses one response at the start of buffer; removes it and answers it when complete.
std::optional<HttpTestResponse> takeResponse(QByteArray &buffer, bool headRequest)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    HttpTestResponse response;
    // Two more bytes keep the CRLF of the last header line but leave out the blank line.
    response.head = buffer.left(headEnd + 2);
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2)
        return std::nullopt;
    response.status = statusLine.at(1).toInt();
    // For "HTTP/1.1 404 Not Found" this skips 8 + 3 characters and two spaces, leaving "Not
    // Found", spaces included.
    response.reason = lines.first().trimmed().mid(statusLine.at(0).size() + statusLine.at(1).size() + 2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length gives 0, so such a response ends at its blank line.
    qsizetype bodyLength = response.header("Content-Length").toLongLong();
    if (headRequest || response.status < 200)
        bodyLength = 0;
    const qsizetype bodyStart = headEnd + 4;
    // Nothing has been removed yet, so the caller can simply try again when more bytes have come.
    if (buffer.size() - bodyStart < bodyLength)
        return std::nullopt;
    response.body = buffer.mid(bodyStart, bodyLength);
    buffer.remove(0, bodyStart + bodyLength);
    return response;
}

} // namespace

HttpTestClient::HttpTestClient(quint16 port) : m_port(port)
{
    // A server that answers and closes at once (503 at the cap) may be gone before the state is next
    // looked at: remember the connection and keep what it sent.
    QObject::connect(&m_socket, &QTcpSocket::connected, [this] { m_wasConnected = true; });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { takeAvailable(); });
}

bool HttpTestClient::connectToServer()
{
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
    // The wait ends on a refusal as well as on success; m_wasConnected then tells them apart, even
    // if the server has already closed.
    return pumpUntil(
               [this] { return m_wasConnected || m_socket.state() == QAbstractSocket::UnconnectedState; }) &&
           m_wasConnected;
}

void HttpTestClient::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

std::optional<HttpTestResponse> HttpTestClient::readResponse(bool headRequest)
{
    std::optional<HttpTestResponse> response;
    pumpUntil([&] {
        takeAvailable();
        response = takeResponse(m_buffer, headRequest);
        return response.has_value() || m_socket.state() == QAbstractSocket::UnconnectedState;
    });
    // One last try, for bytes that arrived after the loop's final look.
    if (!response) {
        takeAvailable();
        response = takeResponse(m_buffer, headRequest);
    }
    return response;
}

std::optional<HttpTestResponse> HttpTestClient::request(const QByteArray &bytes, bool headRequest)
{
    send(bytes);
    return readResponse(headRequest);
}

bool HttpTestClient::waitForClose()
{
    return pumpUntil([this] {
        // Keeps what the server sent before closing, so it can still be read afterwards.
        takeAvailable();
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    });
}

bool HttpTestClient::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QByteArray HttpTestClient::get(const QByteArray &path, const QByteArray &extraHeaders) const
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n" +
           extraHeaders + "\r\n";
}

void HttpTestClient::takeAvailable()
{
    m_buffer += m_socket.readAll();
}

} // namespace kestest
