#pragma once

// The side of the local HTTP server that lives on its thread: the listening socket and the open
// connections. Complete requests are answered on the main queue (routes that are not background) or on
// the user-interactive background queue (the others, and requests no route takes), so the server thread
// only moves bytes and never waits for a handler or for the main thread; answers come back to it by
// queued call. Only a handler that answers at once from memory is called on the server thread itself.

#include "Kes/extensions/KesHttpHostCheck.h"
#include "Kes/extensions/KesHttpLimits.h"
#include "Kes/extensions/KesHttpRouteTable.h"

#include <QHash>
#include <QHostAddress>
#include <QAbstractSocket>
#include <QObject>

#include <memory>

class KesHttpConnection;
class QTcpServer;
struct KesHttpRequest;

class KesHttpServerWorker : public QObject {
public:
    KesHttpServerWorker(const KesHttpLimits &limits, const KesHttpHostCheck &hostCheck,
                        std::shared_ptr<KesHttpRouteTable> routes);
    ~KesHttpServerWorker() override;

    /// On the server thread: opens the listening socket. On failure, the message for the server's
    /// lastError.
    bool listen(const QHostAddress &address, quint16 port, QString *errorMessage);
    /// The port being listened on (the system's choice when 0 was asked for).
    quint16 serverPort() const;
    /// Whether the port's twin on ::1 is held too (not on a system without IPv6).
    bool listensOnIPv6Loopback() const;
    /// On the server thread: closes every connection and the listening socket; answers still being made
    /// are dropped when they arrive.
    void shutdown();

private:
    struct Mailbox;

    static QString messageForError(QAbstractSocket::SocketError error);
    void acceptConnections(QTcpServer *server);
    void answer(KesHttpConnection *connection, const KesHttpRequest &request, const QUrl &url);
    void deliver(quint64 identifier, const QByteArray &response, bool close);
    void forget(KesHttpConnection *connection);
    /// The connection that has been idle longest, if any is idle.
    KesHttpConnection *oldestIdleConnection() const;

    KesHttpLimits m_limits;
    KesHttpHostCheck m_hostCheck;
    std::shared_ptr<KesHttpRouteTable> m_routes;
    std::shared_ptr<Mailbox> m_mailbox;
    QTcpServer *m_server = nullptr;
    QTcpServer *m_twinServer = nullptr;
    QHash<quint64, KesHttpConnection *> m_connections;
    quint64 m_nextIdentifier = 1;
    /// An answer given at once is being delivered (see answer()).
    bool m_deliveringAtOnce = false;
};
