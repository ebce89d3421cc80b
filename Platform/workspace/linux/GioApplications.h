#pragma once

// Installed applications through GIO: opening a URL with a chosen application's desktop entry
// (g_app_info_launch_uris handles the Exec field codes and D-Bus activation), and the default handler of
// a URL scheme. Safe from any thread: GIO's application lookups take their own locks.

#include <QString>
#include <QUrl>

namespace platform {

/// Starts the application of the desktop-file id (without ".desktop") with the URL. False with *error
/// set when there is no such entry or it cannot be started.
bool gioOpenUrlWithApplication(const QUrl &url, const QString &bundleIdentifier, QString *error);
/// The desktop-file id (without ".desktop") of the default handler of the scheme; empty when none.
QString gioDefaultApplicationForScheme(const QString &scheme);

} // namespace platform
