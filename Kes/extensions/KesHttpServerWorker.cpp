#include "Kes/extensions/KesHttpServerWorker.h"

#include "Kes/extensions/KesHttpConnection.h"
#include "Kes/extensions/KesHttpRequest.h"
#include "Kes/extensions/KesHttpResponseWriter.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace {

constexpr int kServiceUnavailableStatus = 503;
constexpr int kInternalErrorStatus = 500;
constexpr int kForbiddenStatus = 403;

} // namespace

// How an answer made on another thread reaches the worker: through the worker's event loop while it
// lives, nowhere once it has shut down.
struct KesHttpServerWorker::Mailbox {
    std::mutex mutex;
    KesHttpServerWorker *worker = nullptr;

    bool isOpen()
    {
        std::lock_guard lock(mutex);
        return worker != nullptr;
    }
    void close()
    {
        std::lock_guard lock(mutex);
        worker = nullptr;
    }
    void post(std::function<void(KesHttpServerWorker *)> fn)
    {
        // Held while posting, so that the worker cannot be shut down and deleted in between.
        std::lock_guard lock(mutex);
        if (!worker)
            return;
        QMetaObject::invokeMethod(
            worker, [target = worker, fn = std::move(fn)] { fn(target); }, Qt::QueuedConnection);
    }
};

KesHttpServerWorker::KesHttpServerWorker(const KesHttpLimits &limits, const KesHttpHostCheck &hostCheck,
                                         std::shared_ptr<KesHttpRouteTable> routes)
    : m_limits(limits), m_hostCheck(hostCheck), m_routes(std::move(routes)),
      m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->worker = this;
}

KesHttpServerWorker::~KesHttpServerWorker()
{
    m_mailbox->close();
}

bool KesHttpServerWorker::listen(const QHostAddress &address, quint16 port, QString *errorMessage)
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, [this] { acceptConnections(m_server); });
    if (!m_server->listen(address, port)) {
        *errorMessage = messageForError(m_server->serverError());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // Redirects name "localhost", which a browser may try as ::1 first: another local user listening on
    // [::1] at this port would receive what was meant for this server, so the twin is taken here too, and
    // a port whose twin is taken counts as taken. A system without IPv6 has no such door.
    m_twinServer = new QTcpServer(this);
    connect(m_twinServer, &QTcpServer::newConnection, this, [this] { acceptConnections(m_twinServer); });
    if (m_twinServer->listen(QHostAddress::LocalHostIPv6, m_server->serverPort()))
        return true;
    const QAbstractSocket::SocketError twinError = m_twinServer->serverError();
    delete m_twinServer;
    m_twinServer = nullptr;
    if (twinError == QAbstractSocket::SocketAddressNotAvailableError ||
        twinError == QAbstractSocket::UnsupportedSocketOperationError)
        return true;
    *errorMessage = messageForError(twinError);
    delete m_server;
    m_server = nullptr;
    return false;
}

QString KesHttpServerWorker::messageForError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        return QStringLiteral("Unable to create socket");
    default:
        return QStringLiteral("Unable to bind socket to address.");
    }
}

quint16 KesHttpServerWorker::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

bool KesHttpServerWorker::listensOnIPv6Loopback() const
{
    return m_twinServer != nullptr;
}

void KesHttpServerWorker::shutdown()
{
    m_mailbox->close();
    const auto connections = std::exchange(m_connections, {});
    for (KesHttpConnection *connection : connections) {
        connection->setFinishedHandler({});
        connection->abort();
        delete connection;
    }
    delete m_server;
    m_server = nullptr;
    delete m_twinServer;
    m_twinServer = nullptr;
}

void KesHttpServerWorker::acceptConnections(QTcpServer *server)
{
    while (server && server->hasPendingConnections()) {
        QTcpSocket *socket = server->nextPendingConnection();
        int served = 0;
        for (const KesHttpConnection *connection : std::as_const(m_connections)) {
            if (!connection->isClosing())
                ++served;
        }
        // Connections being turned away still hold a socket while their answer goes out; past this many
        // the server stops spending even that.
        if (m_connections.size() >= 2 * m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // At the cap, the client that has waited longest without asking anything makes room: an idle
        // kept-alive connection costs a new client nothing but a reconnect, while turning new clients away
        // would let a few idle ones shut the server. It is aborted and forgotten at once: an orderly close
        // would wait for a client that may never close its side, and such waits would fill the hard cap.
        if (served >= m_limits.maxConnections) {
            if (KesHttpConnection *idle = oldestIdleConnection()) {
                idle->abort();
                --served;
            }
        }
        const quint64 identifier = m_nextIdentifier++;
        auto *connection = new KesHttpConnection(socket, identifier, m_limits, m_hostCheck, this);
        m_connections.insert(identifier, connection);
        connection->setFinishedHandler([this](KesHttpConnection *finished) { forget(finished); });
        if (served >= m_limits.maxConnections) {
            connection->reject(kServiceUnavailableStatus);
            continue;
        }
        connection->setRequestHandler([this](KesHttpConnection *from, const KesHttpRequest &request,
                                             const QUrl &url) { answer(from, request, url); });
        connection->start();
    }
}

namespace {

// The path of a request target as the client wrote it: origin form "/path?query", or the absolute form's
// path after its authority.
QString sentPath(const QByteArray &target)
{
    QByteArrayView path = target;
    if (!path.startsWith('/')) {
        const qsizetype authority = path.indexOf("//");
        const qsizetype start = authority < 0 ? -1 : path.indexOf('/', authority + 2);
        path = start < 0 ? QByteArrayView("/") : path.sliced(start);
    }
    const qsizetype end = std::min<qsizetype>(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'),
                                              path.indexOf('#') < 0 ? path.size() : path.indexOf('#'));
    return QString::fromLatin1(path.first(end));
}

// The route's answer to the request as bytes to send; *close tells whether the connection ends after it.
QByteArray responseFor(const std::shared_ptr<KesHttpRouteHandler> &route, const KesHttpRequest &request,
                       const QUrl &url, bool *close)
{
    *close = request.wantsClose();
    try {
        std::optional<QVariantMap> answer;
        if (route) {
            answer = route->responseForUrl(url, QString::fromLatin1(request.method),
                                           request.headerDictionary(), request.body);
        }
        return KesHttpResponseWriter::responseDataForAnswer(answer, *close, request.method == "HEAD",
                                                            request.needsKeepAliveAnswer());
    } catch (const std::exception &e) {
        XVLogError(QStringLiteral("HTTP route failed for %@: %@"), url.toString(), e.what());
    } catch (...) {
        XVLogError(QStringLiteral("HTTP route failed for %@"), url.toString());
    }
    *close = true;
    return KesHttpResponseWriter::statusResponseData(kInternalErrorStatus);
}

} // namespace

void KesHttpServerWorker::answer(KesHttpConnection *connection, const KesHttpRequest &request,
                                 const QUrl &url)
{
    // The route is named by the path as sent: a decoded or tidied path would let "/%68ealth" or
    // "//health" reach a route whose handler never saw that spelling.
    std::shared_ptr<KesHttpRouteHandler> route =
        m_routes->routeNamed(KesHttpRouteTable::routeNameForPath(sentPath(request.target)));
    if (route && route->loopbackPeersOnly() && !connection->peerIsLoopback()) {
        connection->deliver(KesHttpResponseWriter::statusResponseData(kForbiddenStatus), true);
        return;
    }
    // A handler that answers from memory is answered here: the hop to another thread and back would
    // cost more than the answer.
    if (route && route->answersAtOnce()) {
        bool close = false;
        const QByteArray response = responseFor(route, request, url, &close);
        // Delivering reads the connection's next request, which may be answered here again: one level
        // deep at most, the rest through the mailbox, so that a long pipeline of requests is not answered
        // by ever deeper calls.
        if (m_deliveringAtOnce) {
            m_mailbox->post(
                [identifier = connection->identifier(), response, close](KesHttpServerWorker *worker) {
                    worker->deliver(identifier, response, close);
                });
            return;
        }
        m_deliveringAtOnce = true;
        connection->deliver(response, close);
        m_deliveringAtOnce = false;
        return;
    }
    const bool onMainThread = route && !route->background();
    XVBlock task = [route = std::move(route), mailbox = m_mailbox, identifier = connection->identifier(),
                    request, url] {
        if (!mailbox->isOpen())
            return;
        bool close = false;
        const QByteArray response = responseFor(route, request, url, &close);
        mailbox->post([identifier, response, close](KesHttpServerWorker *worker) {
            worker->deliver(identifier, response, close);
        });
    };
    // A main-thread route is queued on the main queue itself rather than reached by a synchronous hop
    // from a background worker: it runs on the main thread all the same, one request at a time, and no
    // worker of the shared pool sits blocked while the main thread is busy.
    if (onMainThread)
        XVDispatchMainAsync(std::move(task));
    else
        XVDispatchBackground(std::move(task));
}

void KesHttpServerWorker::deliver(quint64 identifier, const QByteArray &response, bool close)
{
    // The client may have gone while its answer was made.
    if (KesHttpConnection *connection = m_connections.value(identifier))
        connection->deliver(response, close);
}

KesHttpConnection *KesHttpServerWorker::oldestIdleConnection() const
{
    KesHttpConnection *oldest = nullptr;
    for (KesHttpConnection *connection : m_connections) {
        if (connection->isIdle() && (!oldest || connection->idleSince() < oldest->idleSince()))
            oldest = connection;
    }
    return oldest;
}

void KesHttpServerWorker::forget(KesHttpConnection *connection)
{
    m_connections.remove(connection->identifier());
    connection->deleteLater();
}
