#include "Kes/capture/KesMonitorConnection.h"

#include "Kes/capture/KesMonitorConnectionDelegate.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// The window number of a message: the JSON number the helper wrote, or 0 when the data is no number.
qint64 windowNumberFromData(const QByteArray &data)
{
    // QJsonDocument reads only arrays and objects; a bare value is read as the one element of an array.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + data + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return 0;
    const QJsonValue value = document.array().at(0);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!(number >= -9.2e18 && number <= 9.2e18)) // out of range (or not a number) cannot be a window
        return 0;
    return value.toInteger(static_cast<qint64>(number));
}

} // namespace

KesMonitorConnection::KesMonitorConnection()
{
    m_relaunchTimer.setSingleShot(true);
    QObject::connect(&m_relaunchTimer, &QTimer::timeout, this, [this] {
        if (m_active && !m_task)
            connectHelper();
    });
}

KesMonitorConnection::~KesMonitorConnection()
{
    m_active = false;
    disconnectHelper();
}

void KesMonitorConnection::start()
{
    if (m_active)
        return;
    m_active = true;
    m_backoff.reset();
    connectHelper();
}

void KesMonitorConnection::stop()
{
    if (!m_active)
        return;
    m_active = false;
    disconnectHelper();
}

QUrl KesMonitorConnection::monitorExecutableURL()
{
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Helper/KestrixEventMonitor")));
}

QString KesMonitorConnection::launchPath() const
{
    return m_executablePath.isEmpty() ? monitorExecutableURL().toLocalFile() : m_executablePath;
}

qint64 KesMonitorConnection::helperPid() const
{
    return m_task ? m_task->processId() : 0;
}

void KesMonitorConnection::connectHelper()
{
    m_relaunchTimer.stop();
    closePort(); // the ended helper's connection, if its end was not seen yet
    if (m_task)
        retire(m_task);
    m_task = nullptr;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        XVLogError(QStringLiteral("Cannot make the event monitor's socket: %s"), std::strerror(errno));
        return;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    m_port = fds[0];
    m_decoder = {};
    m_eventClock.reset();
    m_pendingTimes.reset();
    m_portName = QString::fromLatin1(kesmon::kMonitorPortNamePrefix) + XVCreateUUIDString();
    m_notifier = new QSocketNotifier(m_port, QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readPort(); });

    auto *process = new QProcess(this);
    process->setProgram(launchPath());
    process->setArguments({m_portName});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const int childEnd = fds[1];
    process->setChildProcessModifier([childEnd] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        if (childEnd == kesmon::kMonitorSocketFd)
            fcntl(childEnd, F_SETFD, 0);
        else
            dup2(childEnd, kesmon::kMonitorSocketFd);
    });
    QObject::connect(process, &QProcess::finished, this, [this, process] { taskDidTerminate(process); });
    QObject::connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        XVLogError(QStringLiteral("Cannot launch the event monitor %@: %@"), process->program(),
                   process->errorString());
        taskDidTerminate(process);
    });
    m_task = process;
    m_receivedSinceLaunch = false;
    m_taskRunning.start();
    ++m_launchCount;
    process->start();
    close(childEnd);
}

void KesMonitorConnection::disconnectHelper()
{
    m_relaunchTimer.stop();
    closePort();
    m_portName.clear();
    // The helper is not killed: it sees its end of the socket close and quits by itself.
    if (m_task)
        retire(m_task);
    m_task = nullptr;
}

void KesMonitorConnection::closePort()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_port >= 0) {
        close(m_port);
        m_port = -1;
    }
}

void KesMonitorConnection::retire(QProcess *process)
{
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

void KesMonitorConnection::readPort()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(m_port, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_decoder.feed(std::string_view(buffer, std::size_t(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The helper's end closed (it ended) or broke: wait for its termination to relaunch.
        closePort();
        break;
    }
    while (auto frame = m_decoder.next())
        handlePortMessage(frame->messageId, QByteArray::fromStdString(frame->payload));
    if (m_decoder.failed() && m_port >= 0) {
        XVLogError(QStringLiteral("The event monitor sent a malformed message; closing its connection"));
        closePort(); // the helper sees the close and quits, and a new one is launched
    }
}

void KesMonitorConnection::handlePortMessage(quint32 messageId, const QByteArray &data)
{
    m_receivedSinceLaunch = true;
    if (messageId == kesmon::kEventTimes) {
        // Times that do not read are no times: the event counts from its arrival, as from an older helper.
        m_pendingTimes =
            kesmon::decodeEventTimes(std::string_view(data.constData(), std::size_t(data.size())));
        return;
    }
    // Mapped once, at the arrival: the lag from the event to here is what the waits may leave out.
    std::optional<QDateTime> eventTime;
    if (const std::optional<kesmon::EventTimes> times = std::exchange(m_pendingTimes, std::nullopt)) {
        const qint64 arrival =
            m_monotonicMicroseconds ? m_monotonicMicroseconds() : qint64(kesmon::monotonicMicroseconds());
        const qint64 happened = m_eventClock.eventTime(times->serverTimeMs, times->readMicroseconds, arrival);
        // Whole milliseconds of lag, rounded down, so that the moment is never put earlier than it was.
        const qint64 lagMs = std::max<qint64>(0, (arrival - happened) / 1000);
        eventTime = (m_now ? m_now() : QDateTime::currentDateTimeUtc()).addMSecs(-lagMs);
    }
    const qint64 windowNumber = windowNumberFromData(data);
    QPointer<KesMonitorConnection> self(this);
    XVDispatchMainAsync([self, messageId, windowNumber, eventTime] {
        if (!self)
            return;
        if (auto delegate = self->m_delegate.lock()) {
            self->m_currentEventTime = eventTime;
            delegate->monitorConnectionReceivedEventType(quint64(messageId), windowNumber);
            if (self)
                self->m_currentEventTime.reset();
        }
    });
}

void KesMonitorConnection::taskDidTerminate(QProcess *process)
{
    if (process != m_task) {
        retire(process);
        return;
    }
    if (m_port >= 0)
        readPort(); // frames the helper sent before it ended still count
    closePort();
    m_portName.clear();
    m_task = nullptr;
    process->disconnect(this);
    process->deleteLater();
    if (!m_active)
        return;

    const bool early = m_backoff.isEarlyEnd(m_taskRunning.elapsed(), m_receivedSinceLaunch);
    const std::optional<int> delay = m_backoff.delayAfterEnd(early);
    if (!delay) {
        XVLogError(QStringLiteral(
                       "The event monitor ended %d times right after its launch; global mouse events stay "
                       "off until monitoring is started again"),
                   m_backoff.earlyEnds());
        m_portName.clear();
        return;
    }
    const int delayMs = *delay;
    XVLogInfo(QStringLiteral("The event monitor ended; launching a new one in %d ms"), delayMs);
    if (delayMs == 0)
        connectHelper();
    else
        m_relaunchTimer.start(delayMs);
}
