#pragma once

// A client for tests of the local HTTP server: one connection to 127.0.0.1 on the main thread, driven by
// pumping the main event loop (the server's main-thread routes need that loop to run while the test
// waits). Every wait is bounded and only guards against a hang.

#include <QByteArray>
#include <QMap>
#include <QTcpSocket>

#include <optional>

namespace kestest {

struct HttpTestResponse {
    int status = 0;
    QByteArray reason;
    /// The status line and the header lines as sent, each with its CRLF.
    QByteArray head;
    /// Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

class HttpTestClient {
public:
    explicit HttpTestClient(quint16 port);

    /// Connects and waits until connected.
    bool connectToServer();
    void send(const QByteArray &bytes);
    /// The next response (framed by its Content-Length; none for HEAD and 1xx answers), or none when the
    /// connection closed or nothing complete arrived in time.
    std::optional<HttpTestResponse> readResponse(bool headRequest = false);
    /// send() then readResponse().
    std::optional<HttpTestResponse> request(const QByteArray &bytes, bool headRequest = false);
    /// Waits until the server has closed the connection; false if it is still open when the wait ends.
    bool waitForClose();
    bool isOpen() const;
    /// Bytes received and not yet taken by readResponse().
    QByteArray unreadBytes() const { return m_buffer; }

    /// "GET <path> HTTP/1.1" with "Host: 127.0.0.1:<port>" and the further header lines.
    QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = {}) const;

private:
    void takeAvailable();

    quint16 m_port;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_wasConnected = false;
};

} // namespace kestest
