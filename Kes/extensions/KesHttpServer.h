#pragma once

// The program's small HTTP/1.1 server for web pages and tools on the same machine. It listens on one TCP
// port of 127.0.0.1 (of every IPv4 interface with the setting HttpServerAllInterfaces) and on the same
// port of ::1, so that "localhost" reaches this server whichever address a client tries first, serves any
// number of kept-alive connections on a thread of its own, and hands each request to the route named by the
// first component of its path.
//
// Requests are refused unless their URL names this machine by a loopback name or address (403), and
// sizes, connections and waiting times are bounded by KesHttpLimits (431, 413, 503, 408, then a close).
// Requests of unknown routes, and those their handler declines, get 404 "Not found\n".
//
// start, stop, isListening, port and lastError belong to the thread that made the server (the main
// thread); registerHandler and handlers may be called from any thread, before or after start.

#include "Kes/extensions/KesHttpLimits.h"
#include "Kes/extensions/KesHttpRequestHandling.h"
#include "Kes/extensions/KesHttpRouteHandler.h"

#include <QMap>
#include <QString>

#include <memory>

class KesHttpRouteTable;
class KesHttpServerWorker;
class QThread;

/// The setting that makes the server listen on every interface; off unless the user turns it on.
inline const QString KesHttpServerAllInterfacesKey = QStringLiteral("HttpServerAllInterfaces");

class KesHttpServer {
public:
    /// Opens nothing. Port 0 lets the system choose a free port at start (for tests and benchmarks);
    /// port() then answers the chosen one.
    explicit KesHttpServer(quint16 port, const KesHttpLimits &limits = {});
    ~KesHttpServer();
    KesHttpServer(const KesHttpServer &) = delete;
    KesHttpServer &operator=(const KesHttpServer &) = delete;

    /// Enters the route under the name, replacing an earlier one of that name. background: the handler
    /// may run on a background queue, on several threads at once; otherwise it runs on the main thread.
    /// loopbackPeersOnly: only clients on this machine's loopback addresses reach it (others get 403).
    void registerHandler(const QString &name, bool background,
                         std::shared_ptr<KesHttpRequestHandling> handler, bool loopbackPeersOnly = false);
    QMap<QString, std::shared_ptr<KesHttpRouteHandler>> handlers() const;

    /// Binds and listens; true when the server listens. On failure lastError() says why ("Unable to bind
    /// socket to address." when the port is taken) and nothing stays open.
    bool start();
    /// Closes every open connection and the listening socket. Harmless on a server that is not listening.
    void stop();
    bool isListening() const { return m_worker != nullptr; }
    quint16 port() const { return m_port; }
    /// Whether the port is held on ::1 too (always, unless the system has no IPv6).
    bool listensOnIPv6Loopback() const { return m_listensOnIPv6Loopback; }
    /// The reason of the last failed start.
    QString lastError() const { return m_lastError; }

private:
    quint16 m_port;
    KesHttpLimits m_limits;
    QString m_lastError;
    bool m_listensOnIPv6Loopback = false;
    std::shared_ptr<KesHttpRouteTable> m_routes;
    std::unique_ptr<QThread> m_thread;
    KesHttpServerWorker *m_worker = nullptr;
};
