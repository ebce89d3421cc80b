#include "Platform/scripting/linux/DBusScriptingEndpoint.h"

#include "Platform/scripting/linux/DBusScriptingObject.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace platform {

DBusScriptingEndpoint::DBusScriptingEndpoint() = default;

DBusScriptingEndpoint::~DBusScriptingEndpoint()
{
    stop();
}

bool DBusScriptingEndpoint::start(std::weak_ptr<ScriptingCommands> commands, QString *reason)
{
    stop();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (!bus.isConnected())
        return fail(QStringLiteral("no session bus"));
    m_object = std::make_unique<DBusScriptingObject>(std::move(commands));
    if (!bus.registerObject(ObjectPath, m_object.get(),
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        m_object.reset();
        return fail(QStringLiteral("the object path %1 is taken").arg(ObjectPath));
    }
    // Only one copy runs per user, so the name is normally free; queueing is refused so that a copy that
    // does not own it says so.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(ServiceName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(ObjectPath);
        m_object.reset();
        return fail(QStringLiteral("the bus name %1 is taken").arg(ServiceName));
    }
    m_registered = true;
    return true;
}

void DBusScriptingEndpoint::stop()
{
    if (!m_object)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(ObjectPath);
    if (m_registered)
        bus.interface()->unregisterService(ServiceName);
    m_registered = false;
    m_object.reset();
}

void DBusScriptingEndpoint::enabledDidChange(bool enabled)
{
    if (!m_object)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << InterfaceName << QVariantMap{{QStringLiteral("Enabled"), enabled}} << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace platform
