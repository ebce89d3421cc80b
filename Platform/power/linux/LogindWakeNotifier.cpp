#include "Platform/power/linux/LogindWakeNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>

#include <vector>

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
    const int token = m_nextToken++;
    m_handlers.emplace(token, std::move(handler));
    return token;
}

void LogindWakeNotifier::removeWakeObserver(int token)
{
    m_handlers.erase(token);
}

void LogindWakeNotifier::prepareForSleep(bool sleeping)
{
    if (sleeping)
        return;
    std::vector<int> tokens;
    for (const auto &[token, handler] : m_handlers)
        tokens.push_back(token);
    for (const int token : tokens) {
        const auto it = m_handlers.find(token);
        if (it == m_handlers.end())
            continue;
        const Handler handler = it->second;
        handler();
    }
}

} // namespace platform
