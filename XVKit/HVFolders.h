#pragma once

// The program's own folders: its folder in the data folder (Application Support: $XDG_DATA_HOME/<the
// provider's folder name>) and in the cache folder ($XDG_CACHE_HOME/<bundle identifier>). Results are
// folder URLs, or empty URLs after a logged failure (see XVSpecialDir).

#include "XVKit/XVSpecialDir.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class HVFolders {
public:
    HVFolders() = delete;

    /// appSupportSubDirWithPathComponents(components, true).
    static QUrl appSupportSubDirWithPathComponents(const QStringList &components);
    /// <data folder>/<HVAppInfo::appSupportDirName()>/<components>. Without a provider (no folder name) the
    /// root component is empty, which fails as an empty component does.
    static QUrl appSupportSubDirWithPathComponents(const QStringList &components, bool create);
    /// <cache folder>/<HVAppInfo::bundleIdentifier()>/<components>, always created.
    static QUrl cachesSubDirWithPathComponents(const QStringList &components);
    /// <special folder>/<root component>/<components (none when absent)>.
    static QUrl specialDir(XVSearchPathDirectory kind, const QString &rootComponent,
                           const std::optional<QStringList> &components, bool create);
};
