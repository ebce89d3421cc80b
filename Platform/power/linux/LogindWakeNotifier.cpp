#include "Platform/power/linux/LogindWakeNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(logWake, "kestrix.wake", QtInfoMsg)

namespace platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");
} // namespace

LogindWakeNotifier::LogindWakeNotifier() = default;

LogindWakeNotifier::~LogindWakeNotifier()
{
    if (m_state == State::Subscribed)
        QDBusConnection::systemBus().disconnect(kService, kPath, kInterface, kSignal, this,
                                                SLOT(prepareForSleep(bool)));
}

bool LogindWakeNotifier::subscribe()
{
    if (m_state != State::NotTried)
        return m_state == State::Subscribed;
    QDBusConnection bus = QDBusConnection::systemBus();
    const bool hasLogind =
        bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
    if (!hasLogind || !bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(prepareForSleep(bool)))) {
        m_state = State::Unavailable;
        qCInfo(logWake) << "no logind on the system bus: wakes from sleep are not observed";
        return false;
    }
    m_state = State::Subscribed;
    return true;
}

int LogindWakeNotifier::addWakeObserver(Handler handler)
{
    if (!subscribe())
        return 0;
    return m_handlers.add(std::move(handler));
}

void LogindWakeNotifier::removeWakeObserver(int token)
{
    m_handlers.remove(token);
}

void LogindWakeNotifier::prepareForSleep(bool sleeping)
{
    if (sleeping)
        return;
    m_handlers.notifyAll();
}

} // namespace platform
