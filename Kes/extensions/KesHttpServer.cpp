/*
 * Runs the listening server on a thread of its own and controls it from the owner's thread. start
 * creates the thread and the worker, then has the worker bind through blocking calls; stop has the
 * worker close its sockets, ends the thread and deletes the worker. The route table is shared with
 * the worker and outlives a stop, so registered routes serve again after a restart.
 */
#include "Kes/extensions/KesHttpServer.h"

#include "Kes/extensions/KesHttpHostCheck.h"
#include "Kes/extensions/KesHttpRouteTable.h"
#include "Kes/extensions/KesHttpServerWorker.h"
#include "XVKit/XVDefaults.h"

#include <QHostAddress>
#include <QThread>

#include <utility>

namespace {
const QString kServerThreadName = QStringLiteral("com.harrowind.kestrix.httpserver");
} // namespace

KesHttpServer::KesHttpServer(quint16 port, const KesHttpLimits &limits)
    : m_port(port), m_limits(limits), m_routes(std::make_shared<KesHttpRouteTable>())
{}

KesHttpServer::~KesHttpServer()
{
    stop();
}

void KesHttpServer::registerHandler(const QString &name, bool background,
                                    std::shared_ptr<KesHttpRequestHandling> handler, bool loopbackPeersOnly)
{
    m_routes->registerHandler(
        name, std::make_shared<KesHttpRouteHandler>(std::move(handler), background, loopbackPeersOnly));
}

QMap<QString, std::shared_ptr<KesHttpRouteHandler>> KesHttpServer::handlers() const
{
    return m_routes->routes();
}

bool KesHttpServer::start()
{
    if (isListening())
        return true;
    const bool allInterfaces = XVDefaults::defaults().boolForKey(KesHttpServerAllInterfacesKey);
    const QHostAddress address(allInterfaces ? QHostAddress::AnyIPv4 : QHostAddress::LocalHost);

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(kServerThreadName);
    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    m_worker = new KesHttpServerWorker(m_limits, KesHttpHostCheck::forInterfaces(allInterfaces), m_routes);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();

    bool listening = false;
    bool twin = false;
    QString error;
    quint16 boundPort = 0;
    // A port the system chooses may have its ::1 twin taken: a few more choices settle that.
    const int attempts = m_port == 0 ? 5 : 1;
    for (int attempt = 0; attempt < attempts && !listening; ++attempt) {
        // The server thread never waits for this one, so waiting for it here cannot deadlock.
        QMetaObject::invokeMethod(
            m_worker,
            [&] {
                // Writing to this function's locals from the server thread relies on the blocking
                // connection, which holds this frame until the lambda has finished.
                listening = m_worker->listen(address, m_port, &error);
                boundPort = m_worker->serverPort();
                twin = m_worker->listensOnIPv6Loopback();
            },
            Qt::BlockingQueuedConnection);
    }
    if (!listening) {
        m_lastError = error;
        // m_worker is already set, so isListening() would report true if the failed start were not
        // undone here.
        stop();
        return false;
    }
    // Replaces a requested 0 with the chosen port, so a later start asks for that same port, once.
    m_port = boundPort;
    m_listensOnIPv6Loopback = twin;
    return true;
}

void KesHttpServer::stop()
{
    if (!m_thread)
        return;
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    }
    // Must follow shutdown, which needs the thread's event loop still running to be carried out.
    m_thread->quit();
    m_thread->wait();
    // The worker's sockets were deleted on its thread by shutdown; what is left has no thread ties.
    delete m_worker;
    m_worker = nullptr;
    m_thread.reset();
}
