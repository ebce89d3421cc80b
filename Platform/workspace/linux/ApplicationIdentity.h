#pragma once

// How a process owning a top-level window gets its identifier and name: the desktop-file id from
// _GTK_APPLICATION_ID or _KDE_NET_WM_DESKTOP_FILE, else the desktop entry whose StartupWMClass or Exec
// program matches, else the lower-cased WM_CLASS class, else the process name. Everything read from a
// window is another program's text: identifiers are sanitised here, before anything else sees them.

#include "Platform/workspace/Workspace.h"

#include <QString>

namespace platform {

class DesktopEntryIndex;

/// What the desktop tells about one top-level window and its process.
struct WindowFacts {
    qint32 pid = 0;
    QString gtkApplicationId; ///< _GTK_APPLICATION_ID
    QString kdeDesktopFile;   ///< _KDE_NET_WM_DESKTOP_FILE (with or without ".desktop")
    QString wmClass;          ///< WM_CLASS class part
    QString wmInstance;       ///< WM_CLASS instance part
    QString processName;      ///< /proc/<pid>/comm
    QString executablePath;   ///< /proc/<pid>/exe
};

/// The identifier with every character outside [A-Za-z0-9._-] replaced by '_', a leading '.' or '-' too,
/// cut to 255 characters: safe as a file name and as a map key. Empty stays empty.
QString sanitizedApplicationIdentifier(const QString &raw);

/// The application the window belongs to (pid, identifier, name, executable; not its active flag).
RunningApplication resolveApplication(const WindowFacts &facts, DesktopEntryIndex &entries);

} // namespace platform
