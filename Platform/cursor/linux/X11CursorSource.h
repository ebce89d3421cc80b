#pragma once

#include "Platform/cursor/CursorSource.h"

namespace platform {

/// The cursors of the X11 desktop that $DISPLAY names: the live cursor through XFixes on a connection of
/// its own, the theme's cursors through libXcursor. The theme is $XCURSOR_THEME, else the Xcursor.theme
/// resource, else "default"; the size $XCURSOR_SIZE, else the Xcursor.size resource, else 24.
std::shared_ptr<CursorSource> makeX11CursorSource();

/// The value of one resource ("Xcursor.theme") in the text of a RESOURCE_MANAGER property; null when absent.
QString x11ResourceValue(const QByteArray &resources, const QByteArray &name);

} // namespace platform
