#pragma once

// Folders inside the user's special folders, created on demand. On Linux the data folder (what the
// program's documents call Application Support) is $XDG_DATA_HOME, by default ~/.local/share, and the
// cache folder is $XDG_CACHE_HOME, by default ~/.cache.

#include <QStringList>
#include <QUrl>

/// The kinds of special folder, numbered as the stored values and log lines of the program know them.
enum class XVSearchPathDirectory : int {
    Caches = 13,
    ApplicationSupport = 14,
};

class XVSpecialDir {
public:
    XVSpecialDir() = delete;

    /// specialDir(kind, components, true).
    static QUrl specialDir(XVSearchPathDirectory kind, const QStringList &components);
    /// The file URL (marked as a folder) of the special folder followed by the components, created with
    /// any missing intermediate folders when create is set. An empty URL, and a log line, when the kind
    /// has no folder, a component is empty or would step out of its parent (".."), or creation failed.
    static QUrl specialDir(XVSearchPathDirectory kind, const QStringList &components, bool create);
};
