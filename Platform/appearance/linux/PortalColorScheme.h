#pragma once

// The colour-scheme preference through the freedesktop settings portal on the session bus:
// org.freedesktop.portal.Settings ReadOne (Read on older portals) of "org.freedesktop.appearance"
// "color-scheme", then its SettingChanged signal. The first question is asked without waiting, so a slow
// or missing portal never stalls start-up; until it answers the preference reads as none. Without a session
// bus or a portal nothing is asked again and the preference stays none.

#include "Platform/appearance/ColorScheme.h"
#include "Platform/foundation/HandlerList.h"

#include <QObject>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace platform {

class PortalColorScheme final : public QObject, public ColorScheme {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 2000;

    PortalColorScheme();
    ~PortalColorScheme() override;

    Preference preference() override;
    int addObserver(Handler handler) override;
    void removeObserver(int token) override;

    /// The preference a portal value stands for (a number, possibly wrapped in variants).
    static Preference preferenceForValue(const QVariant &value);

private slots:
    // Takes the whole message: QtDBus refuses to connect a slot with a QDBusVariant parameter, so such a
    // slot would never hear a change.
    void settingChanged(const QDBusMessage &message);

private:
    void start();
    void ask(const QString &method);
    void answered(QDBusPendingCallWatcher *watcher, const QString &method);
    void change(Preference preference);

    bool m_started = false;
    bool m_subscribed = false;
    Preference m_preference = Preference::NoPreference;
    HandlerList m_handlers;
};

} // namespace platform
