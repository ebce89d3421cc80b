/*
 * Settles by a lock file which copy is the running one, and sends it one-line JSON messages over a
 * local socket in the same directory. The running copy calls tryLock() and then listen(); a later
 * launch either forwards its arguments or asks for a quit and polls until the lock comes free. A
 * message is answered before its handler is queued, so success on the sender's side means receipt,
 * not finished work.
 */
#include "Kes/shell/KesSingleInstance.h"

#include "XVKit/XVLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 3000;
constexpr qint64 kMaxMessageBytes = 1024 * 1024;

const QString kCommandKey = QStringLiteral("command");
const QString kUrlsKey = QStringLiteral("urls");
const QString kOpenCommand = QStringLiteral("open");
const QString kQuitCommand = QStringLiteral("quit");

} // namespace

KesSingleInstance::KesSingleInstance(const QString &runtimeDirectory, QObject *parent)
    : QObject(parent), m_directory(runtimeDirectory)
{}

KesSingleInstance::~KesSingleInstance()
{
    // The server closes here, before the members go and QLockFile gives up the lock. In the other
    // order a new copy could take the lock and create its socket file while this one is still
    // removing its own.
    if (m_server)
        m_server->close();
}

QString KesSingleInstance::defaultRuntimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString KesSingleInstance::lockFilePath() const
{
    return m_directory + QStringLiteral("/com.harrowind.kestrix.lock");
}

QString KesSingleInstance::socketPath() const
{
    return m_directory + QStringLiteral("/com.harrowind.kestrix.socket");
}

bool KesSingleInstance::tryLock()
{
    // A repeated call must keep the held lock: replacing m_lock below would destroy the old
    // QLockFile, and its destructor unlocks.
    if (m_lock && m_lock->isLocked())
        return true;
    QDir().mkpath(m_directory);
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // A copy that crashed leaves its lock behind; QLockFile sees that its process is gone.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

bool KesSingleInstance::send(const QByteArray &message) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    // The line break marks the end of the message for readMessage(); the compact JSON that the
    // callers build has none inside.
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(kReplyTimeoutMs))
        return false;
    // The running copy answers once it took the message.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kReplyTimeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

bool KesSingleInstance::isLockHeldElsewhere() const
{
    // The own lock is ruled out first, because the probe below would fail on it just as on another
    // copy's.
    if (m_lock && m_lock->isLocked())
        return false;
    QLockFile probe(lockFilePath());
    // As in tryLock(), zero turns off expiry by age. With Qt's default of 30 s, the lock of a copy
    // that has run for longer could pass for abandoned.
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0))
        return true;
    probe.unlock();
    return false;
}

bool KesSingleInstance::forwardArguments(const QStringList &arguments) const
{
    QJsonArray urls;
    // Relative paths are resolved here, against this launch's directory, since the running copy
    // may have a different one.
    for (const QUrl &url : urlsForArguments(arguments, QDir::currentPath()))
        urls.append(url.toString(QUrl::FullyEncoded));
    const QJsonObject message{{kCommandKey, kOpenCommand}, {kUrlsKey, urls}};
    const QByteArray data = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // A copy that is still starting holds the lock before it listens: wait for it a little.
    const QDeadlineTimer deadline(QuitTimeoutMs);
    while (!send(data)) {
        // Once no copy holds the lock there is nobody left to wait for. The deadline is checked
        // between tries only, so the last send() may run past the 5000 ms.
        if (deadline.hasExpired() || !isLockHeldElsewhere())
            return false;
        QThread::msleep(QuitPollIntervalMs);
    }
    return true;
}

bool KesSingleInstance::terminateRunningCopyAndLock()
{
    if (tryLock())
        return true;
    const QByteArray quit =
        QJsonDocument(QJsonObject{{kCommandKey, kQuitCommand}}).toJson(QJsonDocument::Compact);
    bool asked = send(quit);
    const QDeadlineTimer deadline(QuitTimeoutMs);
    while (!tryLock()) {
        if (deadline.hasExpired()) {
            XVLogError(QStringLiteral("Timeout waiting for apps to terminate"));
            return false;
        }
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, QuitPollIntervalMs);
        // processEvents() returns as soon as nothing is pending, so this sleep sets the pace: at
        // most about 50 looks at the lock in 5000 ms.
        QThread::msleep(QuitPollIntervalMs);
        // A copy that was still starting may listen by now.
        if (!asked)
            asked = send(quit);
    }
    return true;
}

bool KesSingleInstance::listen(std::function<void(const QList<QUrl> &)> openHandler,
                               std::function<void()> quitHandler)
{
    m_openHandler = std::move(openHandler);
    m_quitHandler = std::move(quitHandler);
    // We hold the lock, so a socket file left here belongs to a copy that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Data may have arrived before readyRead was connected, so the socket is read once by
            // hand; without a complete line this returns and the signal takes over.
            readMessage(socket);
        }
    });
    if (!m_server->listen(socketPath())) {
        XVLogError(QStringLiteral("Unable to listen on %@: %@"), socketPath(), m_server->errorString());
        return false;
    }
    return true;
}

void KesSingleInstance::readMessage(QLocalSocket *socket)
{
    // More than 1024 * 1024 = 1048576 unread bytes drop the connection unanswered, which makes the
    // sender's send() fail. This bounds what a line without an end can pile up.
    if (socket->bytesAvailable() > kMaxMessageBytes) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine())
        return;
    // Text that is not a JSON object gives an empty object here, so the command is empty and
    // neither branch below runs.
    const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
    const QString command = message.value(kCommandKey).toString();
    // The later launch waits for this answer only: it has it before any work starts.
    socket->write("ok\n");
    socket->flush();
    // The work runs on a later turn, after this socket's signal returned: it may show alerts, and the
    // sender usually leaves meanwhile, which frees this socket.
    if (command == kOpenCommand) {
        QList<QUrl> urls;
        for (const QJsonValue &value : message.value(kUrlsKey).toArray())
            urls.append(QUrl(value.toString(), QUrl::StrictMode));
        QMetaObject::invokeMethod(
            this,
            [this, urls] {
                if (m_openHandler)
                    m_openHandler(urls);
            },
            Qt::QueuedConnection);
    } else if (command == kQuitCommand) {
        // The quit handler may end the process, so the answer is pushed out before the handler is
        // queued.
        socket->waitForBytesWritten(kReplyTimeoutMs);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_quitHandler)
                    m_quitHandler();
            },
            Qt::QueuedConnection);
    }
}

QList<QUrl> KesSingleInstance::urlsForArguments(const QStringList &arguments, const QString &workingDirectory)
{
    static const QRegularExpression schemePattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (schemePattern.match(argument).hasMatch())
            urls.append(QUrl(argument));
        else
            urls.append(QUrl::fromLocalFile(QFileInfo(QDir(workingDirectory), argument).absoluteFilePath()));
    }
    return urls;
}
