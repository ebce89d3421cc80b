/*
 * Caches the desktop's colour scheme preference and keeps it current over D-Bus. The first call of
 * preference() or addObserver() subscribes to the change signal and sends an asynchronous read.
 * Both the reply and later signals are converted by the same function and end in change(), which
 * updates the cached value and notifies observers.
 */
#include "Platform/appearance/linux/PortalColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(logColorScheme, "kestrix.colorscheme", QtWarningMsg)

namespace platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
const QString kReadOne = QStringLiteral("ReadOne");
const QString kRead = QStringLiteral("Read");
} // namespace

PortalColorScheme::PortalColorScheme() = default;

PortalColorScheme::~PortalColorScheme()
{
    if (m_subscribed)
        QDBusConnection::sessionBus().disconnect(kService, kPath, kInterface,
                                                 QStringLiteral("SettingChanged"), this,
                                                 SLOT(settingChanged(QDBusMessage)));
}

ColorScheme::Preference PortalColorScheme::preferenceForValue(const QVariant &value)
{
    // Unwraps nested variants, at most four deep, then reads a number. A Read reply that holds 1
    // inside two variants takes two rounds and gives PreferDark. Values other than 1 and 2, and
    // anything that is not a number, give NoPreference.
    QVariant inner = value;
    // Read wraps the value in one more variant than ReadOne; the signal in one.
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    if (!ok)
        return Preference::NoPreference;
    switch (number) {
    case 1:
        return Preference::PreferDark;
    case 2:
        return Preference::PreferLight;
    default:
        return Preference::NoPreference;
    }
}

void PortalColorScheme::start()
{
    if (m_started)
        return;
    // Set before the bus is checked, so a failed start is not tried again on each call.
    m_started = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(logColorScheme) << "no session bus: the desktop's colour scheme is not known";
        return;
    }
    // Subscribing comes before the read, so a change made while the read is under way is not
    // missed.
    m_subscribed = bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                               SLOT(settingChanged(QDBusMessage)));
    if (!m_subscribed)
        qCWarning(logColorScheme)
            << "cannot follow the settings portal: changes of the colour scheme go unseen";
    // The read is sent even if the subscription failed; the preference is then known but does not
    // follow changes.
    ask(kReadOne);
}

void PortalColorScheme::ask(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNamespace << kKey;
    // The watcher is a child of this object, so destroying the object drops a pending call and its
    // callback never runs on a dead object.
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *finished) { answered(finished, method); });
}

void PortalColorScheme::answered(QDBusPendingCallWatcher *watcher, const QString &method)
{
    // Deletion is deferred because the watcher is still emitting its finished signal.
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Portals before version 2 have only Read.
        if (method == kReadOne &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            ask(kRead);
        else
            qCInfo(logColorScheme) << "the settings portal did not answer:" << reply.errorName();
        return;
    }
    change(preferenceForValue(reply.arguments().first()));
}

void PortalColorScheme::settingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal reports changes of other settings too, so the namespace and key must match before
    // the value is used.
    if (arguments.size() == 3 && arguments.at(0).toString() == kNamespace &&
        arguments.at(1).toString() == kKey)
        change(preferenceForValue(arguments.at(2)));
}

void PortalColorScheme::change(Preference preference)
{
    // Repeated values are dropped here, so a first answer of NoPreference notifies nobody.
    if (preference == m_preference)
        return;
    // Updated before the handlers run, so one that calls preference() reads the new value.
    m_preference = preference;
    m_handlers.notifyAll();
}

ColorScheme::Preference PortalColorScheme::preference()
{
    // The first call only sends the question, so it returns the initial value; the answer reaches
    // observers through change().
    start();
    return m_preference;
}

int PortalColorScheme::addObserver(Handler handler)
{
    // Starting here lets a caller that only observes, and never reads the preference, still hear
    // of changes.
    start();
    return m_handlers.add(std::move(handler));
}

void PortalColorScheme::removeObserver(int token)
{
    m_handlers.remove(token);
}

} // namespace platform
