#pragma once

#include "Platform/trayhost/TrayHost.h"

#include <QList>

namespace platform {

/// The tray manager of the default screen of $DISPLAY (the owner of _NET_SYSTEM_TRAY_S<n>), asked on a
/// short-lived connection of its own each time.
std::shared_ptr<TrayHost> makeX11TrayHost();

/// The foreground of a _NET_SYSTEM_TRAY_COLORS value: twelve cardinals, 16 bits per channel, foreground
/// red, green and blue first. None for a shorter value.
std::optional<QColor> trayForegroundFromColors(const QList<quint32> &colors);

} // namespace platform
