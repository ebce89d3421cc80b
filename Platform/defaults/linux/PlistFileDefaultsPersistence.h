#pragma once

#include "Platform/defaults/DefaultsPersistence.h"

#include <functional>
#include <mutex>

namespace platform {

/// A suite's persistent layer as one XML property-list file, <directory>/<suite>.plist.
///
/// A save writes a temporary file beside the real one (<suite>.plist.tmp-XXXXXX), flushes and fsyncs it,
/// then renames it over the real one, so that a crash leaves either the old file or the new one, never
/// half of either. Temporary files left by a crash are removed on the next load. A file that cannot be
/// parsed, or does not hold a dictionary, is renamed to <suite>.plist.damaged-<UTC time> and reported to
/// the system log; the suite then starts empty and later saves leave the damaged copy alone.
class PlistFileDefaultsPersistence : public DefaultsPersistence {
public:
    /// Runs after the temporary file is complete and synced, right before the rename. Returning false
    /// abandons the save at that point, with the temporary file left behind, as a crash there would.
    using BeforeRenameHook = std::function<bool(const QString &temporaryPath)>;

    /// The folder defaults to defaultDirectory(). A '/' in the suite name becomes '_' in the file name.
    explicit PlistFileDefaultsPersistence(QString suiteName, QString directory = {});

    /// $XDG_CONFIG_HOME/kestrix, or ~/.config/kestrix when the variable is unset or not an absolute path.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString filePath() const { return m_filePath; }

    QString suiteName() const override;
    QVariantMap load() override;
    bool save(const QVariantMap &values, KesErrorPtr *error) override;

    void setBeforeRenameHookForTesting(BeforeRenameHook hook);

private:
    void removeStaleTemporaryFiles() const;
    void setAside(const QString &reason) const;

    QString m_suiteName;
    QString m_directory;
    QString m_filePath;
    std::mutex m_mutex; ///< one load or save at a time on this object
    BeforeRenameHook m_beforeRename;
};

} // namespace platform
