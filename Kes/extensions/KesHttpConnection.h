#pragma once

// One client connection of the local HTTP server, on the server thread: reads and parses its requests,
// hands each complete one on to be answered, writes the answer and keeps the connection within the
// limits. Every connection waits for its own bytes, so a client that sends half a request holds up no
// other. A connection answers one request at a time; it reads no further while an answer is pending or
// while the client leaves too much of the last answer unread.

#include "Kes/extensions/KesHttpHostCheck.h"
#include "Kes/extensions/KesHttpLimits.h"
#include "Kes/extensions/KesHttpRequestParser.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>

class QTcpSocket;

class KesHttpConnection : public QObject {
public:
    /// A complete request that passed the checks; the answer comes back through deliver().
    using RequestHandler =
        std::function<void(KesHttpConnection *connection, const KesHttpRequest &request, const QUrl &url)>;
    /// The connection is closed; the owner deletes it later.
    using FinishedHandler = std::function<void(KesHttpConnection *connection)>;

    /// Takes the socket as its child.
    KesHttpConnection(QTcpSocket *socket, quint64 identifier, const KesHttpLimits &limits,
                      const KesHttpHostCheck &hostCheck, QObject *parent = nullptr);
    ~KesHttpConnection() override;

    quint64 identifier() const { return m_identifier; }
    /// Whether the client is on a loopback address (IPv4-mapped ones included).
    bool peerIsLoopback() const;
    /// Whether only the close is left (such a connection no longer counts as served).
    bool isClosing() const { return m_phase == Phase::Closing || m_phase == Phase::Finished; }
    /// Whether it waits for a client's next request with no byte of it yet (kept alive, or new).
    bool isIdle() const { return m_phase == Phase::Idle; }
    /// When it last became idle, in the order of a counter shared by all connections: a lower number has
    /// been idle longer.
    quint64 idleSince() const { return m_idleSince; }
    void setRequestHandler(RequestHandler handler);
    void setFinishedHandler(FinishedHandler handler);

    /// Starts reading requests.
    void start();
    /// Answers with the status without reading a request, then closes (503 when the server is full).
    void reject(int status);
    /// Writes the answer to the request handed on last, then reads the next request unless close (or the
    /// request itself asked for the close).
    void deliver(const QByteArray &response, bool close);
    /// Closes at once, dropping what is not written; the finished handler runs before this returns.
    void abort();

private:
    enum class Phase {
        /// Between requests, no byte of the next one yet.
        Idle,
        /// Some bytes of a request have arrived.
        Receiving,
        /// A request is being answered.
        Answering,
        /// The client has not taken enough of the last answer to go on.
        WaitingForWrite,
        /// The answer that ends the connection is out; the client's further bytes are dropped.
        Closing,
        Finished,
    };

    void connectSocket();
    void readAvailable();
    void processParser();
    /// 400 when the request names no valid URL, 403 when the URL does not name this machine, else 0
    /// with the URL.
    int refusalStatus(const KesHttpRequest &request, QUrl *url) const;
    void enterIdle();
    void resumeReading();
    void answerAndClose(int status);
    /// Writes an answer's bytes after everything written before.
    void writeAnswer(const QByteArray &answer);
    void beginClosing();
    /// Once the last answer is written: ends the sending side, so the client sees the end at once, and
    /// drops what it still sends until it closes too.
    void endSending();
    void handleTimeout();
    void handleBytesWritten();
    void finish();
    QByteArray localAuthority() const;

    QTcpSocket *m_socket;
    quint64 m_identifier;
    KesHttpLimits m_limits;
    KesHttpHostCheck m_hostCheck;
    KesHttpRequestParser m_parser;
    QTimer m_timer;
    Phase m_phase = Phase::Idle;
    bool m_closeAfterAnswer = false;
    bool m_sentContinue = false;
    bool m_finished = false;
    bool m_sendingEnded = false;
    quint64 m_idleSince = 0;
    /// Unwritten answer bytes when the closing wait began or was last extended.
    qint64 m_lingerUnwritten = 0;
    RequestHandler m_requestHandler;
    FinishedHandler m_finishedHandler;
};
