#pragma once

// The main application's side of the event-monitor helper: makes a socket pair for each connection,
// starts the helper with the other end inherited (KesMonitorProtocol.h), turns each frame into an event
// type and a window number for the delegate, and starts a new helper under a new name when the old one
// ends while monitoring is wanted. A helper that keeps ending right after its launch is relaunched with
// a growing delay and given up on after a few attempts, so that it cannot spin. Main thread only.

#include "EventMonitor/protocol/KesEventClock.h"
#include "EventMonitor/protocol/KesMonitorProtocol.h"
#include "XVKit/XVRelaunchBackoff.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class KesMonitorConnectionDelegate;
class QProcess;
class QSocketNotifier;

/// When and how often a helper that ended is replaced; a helper that sent a message was healthy, and
/// after maxEarlyEnds early ends monitoring goes without a helper until the next start().
using KesMonitorRelaunchPolicy = XVRelaunchPolicy;

class KesMonitorConnection final : public QObject {
public:
    KesMonitorConnection();
    ~KesMonitorConnection() override;

    void setDelegate(std::weak_ptr<KesMonitorConnectionDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<KesMonitorConnectionDelegate> delegate() const { return m_delegate.lock(); }

    /// Wants monitoring: connects unless already active.
    void start();
    /// No longer wants monitoring: disconnects when active.
    void stop();
    bool isActive() const { return m_active; }

    /// The helper beside the main executable: "Helper/KestrixEventMonitor" in its folder.
    static QUrl monitorExecutableURL();
    /// Launches this program instead of monitorExecutableURL() (empty: the default again).
    void setMonitorExecutablePath(const QString &path) { m_executablePath = path; }
    void setRelaunchPolicy(const KesMonitorRelaunchPolicy &policy) { m_backoff.setPolicy(policy); }

    /// The current connection's name ("com.harrowind.kestrix-monitor-port." + UUID), empty when none.
    QString portName() const { return m_portName; }
    /// The running helper's process id, 0 when none.
    qint64 helperPid() const;
    /// Helpers launched so far.
    int launchCount() const { return m_launchCount; }

    /// One message as the helper sent it: the event type and the window number as a JSON number. The
    /// delegate hears of it asynchronously on the main queue; data that is no number gives window 0.
    /// A kEventTimes message gives the times of the event that follows; it is no event itself.
    void handlePortMessage(quint32 messageId, const QByteArray &data);

    /// While the delegate hears of an event whose times the helper sent: when the event happened, on
    /// our clock (never later than its arrival); none for any other event and outside the delegate.
    const std::optional<QDateTime> &currentEventTime() const { return m_currentEventTime; }
    /// The monotonic clock in microseconds and the time of day that an event's arrival is read from;
    /// empty takes the real ones.
    void setClocksForTesting(std::function<qint64()> monotonicMicroseconds, std::function<QDateTime()> now)
    {
        m_monotonicMicroseconds = std::move(monotonicMicroseconds);
        m_now = std::move(now);
    }

private:
    void connectHelper();
    void disconnectHelper();
    void closePort();
    void readPort();
    void taskDidTerminate(QProcess *process);
    void retire(QProcess *process);
    QString launchPath() const;

    std::weak_ptr<KesMonitorConnectionDelegate> m_delegate;
    bool m_active = false;
    int m_port = -1;
    QSocketNotifier *m_notifier = nullptr;
    kesmon::FrameDecoder m_decoder;
    QProcess *m_task = nullptr;
    QString m_portName;
    QString m_executablePath;
    XVRelaunchBackoff m_backoff;
    QElapsedTimer m_taskRunning;
    bool m_receivedSinceLaunch = false;
    int m_launchCount = 0;
    QTimer m_relaunchTimer;
    kesmon::KesEventClock m_eventClock;
    std::optional<kesmon::EventTimes> m_pendingTimes;
    std::optional<QDateTime> m_currentEventTime;
    std::function<qint64()> m_monotonicMicroseconds;
    std::function<QDateTime()> m_now;
};
