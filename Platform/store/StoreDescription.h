#pragma once

// How to open one store: where it lives (or in memory) and with which options.

#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

/// Where a mirrored store mirrors to.
struct StoreMirrorOptions {
    QString containerIdentifier;
};

struct StoreDescription {
    /// The store file. In-memory stores keep the URL only for messages.
    QUrl url;
    /// A private database in memory: nothing is written to disk; it goes when the store is closed.
    /// Tests use it as the fake of the file store (it is the same implementation, SQLite in memory).
    bool inMemory = false;
    /// Records every save in the persistent history.
    bool historyTracking = true;
    /// Posts PersistentStore::remoteChangeNotification when another connection commits to the file
    /// (needs the history, and a file).
    bool remoteChangeNotifications = false;
    /// Brings files of an older schema up to the model (migration steps plus inferred additions);
    /// without it such a file is refused.
    bool automaticMigration = true;
    /// Mirror the store (when a mirror service is installed).
    std::optional<StoreMirrorOptions> mirrorOptions;

    static StoreDescription file(const QString &path)
    {
        StoreDescription description;
        description.url = QUrl::fromLocalFile(path);
        return description;
    }
    static StoreDescription memory()
    {
        StoreDescription description;
        description.url = QUrl::fromLocalFile(QStringLiteral("/dev/null"));
        description.inMemory = true;
        return description;
    }
};

} // namespace platform
