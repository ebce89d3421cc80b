/*
 * Maps dotted notification names to session-bus signals and hands incoming signals to the
 * observers of that name. signalNameFor() splits a name for sending and matching, and
 * handleSignal() joins interface and member back into the same name to find its observers.
 * Observers of one name share a single bus match, made with the first and dropped with the last.
 */
#include "Platform/distributednotification/linux/DBusDistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>

#include <vector>

namespace platform {

namespace {
// Connecting and disconnecting must name the same slot, or the match would stay on the bus.
const char *slotName()
{
    return SLOT(handleSignal(QDBusMessage));
}
} // namespace

DBusDistributedNotificationCenter::DBusDistributedNotificationCenter() = default;

DBusDistributedNotificationCenter::~DBusDistributedNotificationCenter()
{
    // Each call erases the first entry, so the loop ends, and the last observer of each name takes
    // its bus match along.
    while (!m_observers.empty())
        removeObserver(m_observers.begin()->first);
}

std::optional<DBusDistributedNotificationCenter::SignalName>
DBusDistributedNotificationCenter::signalNameFor(const QString &name)
{
    // An interface needs two elements and the member one more; elements are ASCII names not starting
    // with a digit.
    static const QRegularExpression element(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // Empty elements are kept, so "a..b" yields an empty part that the pattern rejects.
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() < 3 || name.size() > 255)
        return std::nullopt;
    for (const QString &part : parts)
        if (!element.match(part).hasMatch())
            return std::nullopt;
    const QStringList interfaceParts = parts.mid(0, parts.size() - 1);
    return SignalName{QLatin1Char('/') + interfaceParts.join(QLatin1Char('/')),
                      interfaceParts.join(QLatin1Char('.')), parts.last()};
}

bool DBusDistributedNotificationCenter::post(const QString &name, const QString &object)
{
    const auto signal = signalNameFor(name);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!signal || !bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createSignal(signal->path, signal->interface, signal->member);
    message << object;
    // True means the message was queued for sending, not that anyone received it.
    return bus.send(message);
}

int DBusDistributedNotificationCenter::addObserver(const QString &name, Handler handler)
{
    const auto signal = signalNameFor(name);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!signal || !handler || !bus.isConnected())
        return 0;
    // One match per name on the bus: a second observer of the same name shares it.
    bool matched = false;
    for (const auto &[token, observer] : m_observers)
        matched = matched || observer.name == name;
    // Connecting comes before storing, so a failed match leaves no observer behind.
    if (!matched && !bus.connect(QString(), QString(), signal->interface, signal->member, this, slotName()))
        return 0;
    const int token = m_nextToken++;
    m_observers[token] = {name, std::move(handler)};
    return token;
}

void DBusDistributedNotificationCenter::removeObserver(int token)
{
    auto found = m_observers.find(token);
    if (found == m_observers.end())
        return;
    // Copied because erasing the entry destroys the name that is still needed below.
    const QString name = found->second.name;
    m_observers.erase(found);
    for (const auto &[other, observer] : m_observers)
        if (observer.name == name)
            return;
    if (const auto signal = signalNameFor(name))
        QDBusConnection::sessionBus().disconnect(QString(), QString(), signal->interface, signal->member,
                                                 this, slotName());
}

void DBusDistributedNotificationCenter::handleSignal(const QDBusMessage &message)
{
    const QString name = message.interface() + QLatin1Char('.') + message.member();
    QString object;
    // A signal without a leading string argument is still delivered, with a null object string.
    if (!message.arguments().isEmpty() && message.arguments().constFirst().userType() == QMetaType::QString)
        object = message.arguments().constFirst().toString();
    std::vector<int> tokens;
    for (const auto &[token, observer] : m_observers)
        if (observer.name == name)
            tokens.push_back(token);
    for (int token : tokens) {
        auto found = m_observers.find(token); // a handler may remove observers
        if (found == m_observers.end())
            continue;
        // A copy keeps the function alive if the handler removes its own observer.
        const Handler handler = found->second.handler;
        handler(object);
    }
}

} // namespace platform
