#pragma once

// The store on SQLite 3: a file in WAL mode (readers never wait for the writer, a crash leaves the last
// committed state), or a private database in memory that tests use in place of a fake (the same code,
// nothing written to disk). Every save is one BEGIN IMMEDIATE … COMMIT transaction that also writes
// its history rows, so a process killed in the middle of a save leaves the old rows or the new ones.
//
// Remote changes: a watcher thread with a read-only connection of its own wakes on writes to the file
// or its log, looks for transactions of other connections, and posts remoteChangeNotification.

#include "Platform/store/PersistentStore.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

class SqliteConnection;
class SqliteStatement;
class StoreFileWatcher;

class SqlitePersistentStore final : public PersistentStore {
public:
    /// Opens the store of the description: creates a new file, brings an older one up to the model, and
    /// refuses (untouched) a file of a newer schema version or of another program.
    static std::shared_ptr<SqlitePersistentStore>
    open(const StoreDescription &description, std::shared_ptr<const StoreModel> model, KesErrorPtr *error);
    /// Removes a store file and its companion files; missing files are no error.
    static bool destroyStore(const QString &path, KesErrorPtr *error);

    ~SqlitePersistentStore() override;

    const StoreDescription &description() const override { return m_description; }
    const std::shared_ptr<const StoreModel> &model() const override { return m_model; }
    QString identifier() const override { return m_identifier; }
    QString connectionIdentifier() const override { return m_connectionIdentifier; }
    bool isOpen() const override { return m_open.load(); }
    void close() override;

    QVariantMap metadata() const override;
    bool setMetadata(const QVariantMap &metadata, KesErrorPtr *error) override;

    std::optional<QList<StoreRow>> fetchRows(const FetchRequest &request, int limit,
                                             KesErrorPtr *error) override;
    std::optional<QList<StoreRow>> fetchRows(const EntityDescription &entity, const QList<qint64> &rowIds,
                                             KesErrorPtr *error) override;
    std::optional<QList<StoreRow>> fetchRowsWithGlobalIdentifier(const EntityDescription &entity,
                                                                 const QString &globalIdentifier,
                                                                 KesErrorPtr *error) override;
    std::optional<qint64> countRows(const FetchRequest &request, KesErrorPtr *error) override;
    std::optional<StoreSaveResult> save(const StoreChangeSet &changes, KesErrorPtr *error) override;

    std::optional<QList<HistoryTransaction>> history(const std::optional<HistoryToken> &after,
                                                     KesErrorPtr *error) override;
    std::optional<HistoryToken> currentHistoryToken(KesErrorPtr *error) override;
    bool deleteHistory(const QDateTime &before, KesErrorPtr *error) override;

private:
    class ChangeWriter;
    struct EntitySql {
        QString select; ///< "SELECT z_pk, z_gid, <columns> FROM <table>"
        QString insert;
    };

    SqlitePersistentStore(StoreDescription description, std::shared_ptr<const StoreModel> model,
                          std::unique_ptr<SqliteConnection> connection, QString identifier);
    bool requireOpen(KesErrorPtr *error) const;
    std::optional<QList<StoreRow>> queryRows(const EntityDescription &entity, const QString &sql,
                                             const QVariantList &parameters, KesErrorPtr *error);
    StoreRow readRow(const SqliteStatement &statement, const EntityDescription &entity) const;
    bool writeChanges(const StoreChangeSet &changes, StoreSaveResult *result, KesErrorPtr *error);
    bool whereFor(const FetchRequest &request, const EntityDescription **entity, QString *where,
                  QVariantList *parameters, KesErrorPtr *error) const;
    void startWatching();
    void checkForRemoteChanges();

    const StoreDescription m_description;
    const std::shared_ptr<const StoreModel> m_model;
    const QString m_identifier;
    const QString m_connectionIdentifier;
    QHash<QString, EntitySql> m_entitySql;

    mutable std::mutex m_mutex; ///< guards m_connection
    std::unique_ptr<SqliteConnection> m_connection;
    std::atomic<bool> m_open{true};

    // Used on the watcher thread only.
    std::unique_ptr<SqliteConnection> m_watchConnection;
    qint64 m_lastSeenTransaction = 0;
    std::unique_ptr<StoreFileWatcher> m_watcher;
};

} // namespace platform
