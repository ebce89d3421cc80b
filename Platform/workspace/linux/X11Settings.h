#pragma once

// The XSETTINGS the desktop's settings daemon publishes (_XSETTINGS_S<n> owner, _XSETTINGS_SETTINGS).

#include <QByteArray>
#include <QString>

#include <optional>

#include <xcb/xcb.h>

namespace platform {

/// The integer setting of that name in the raw _XSETTINGS_SETTINGS value; none when it is missing, of
/// another type, or the value is malformed (every length is checked against the data).
std::optional<qint32> xsettingsInteger(const QByteArray &data, const QString &name);

/// Reads the property from the settings owner of the screen; empty when there is no settings daemon.
QByteArray xsettingsData(xcb_connection_t *connection, int screen);

} // namespace platform
