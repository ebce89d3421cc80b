#include "Platform/a11ystatus/linux/DBusAccessibilityStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace platform {

namespace {
const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kEnabledProperty = QStringLiteral("IsEnabled");
const QString kErrorDomain = QStringLiteral("com.harrowind.kestrix.accessibility");
} // namespace

bool DBusAccessibilityStatus::isEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kPropertiesInterface, QStringLiteral("Get"));
    call << kStatusInterface << kEnabledProperty;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool DBusAccessibilityStatus::setEnabled(bool enabled, KesErrorPtr *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString failure;
    if (!bus.isConnected()) {
        failure = QStringLiteral("The session bus is not available.");
    } else {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kPropertiesInterface, QStringLiteral("Set"));
        call << kStatusInterface << kEnabledProperty << QVariant::fromValue(QDBusVariant(enabled));
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        failure = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    }
    if (error)
        *error = KesError::make(kErrorDomain, 1, {{KesLocalizedDescriptionKey, failure}});
    return false;
}

} // namespace platform
