#pragma once

// What a folder mirror remembers between runs, in a small SQLite file beside the store
// ("<store>-sync"): how far it exported the store's history, its next file sequence, how far it imported
// each other machine, the stamp of the last write of every mirrored property, the deletions, and the
// relationships whose destination has not arrived yet. A file made for another store (the store was
// destroyed and made anew) is started afresh. Used by one thread at a time.

#include "Platform/foundation/KesError.h"
#include "Platform/store/linux/SyncChangeFile.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class SqliteConnection;

class FolderMirrorState {
public:
    struct PendingReference {
        QString entity;
        QString globalIdentifier;
        QString property;
        QString destinationIdentifier;
    };

    static std::unique_ptr<FolderMirrorState> open(const QString &path, const QString &storeIdentifier,
                                                   KesErrorPtr *error);
    ~FolderMirrorState();

    bool begin(KesErrorPtr *error);
    bool commit(KesErrorPtr *error);
    void rollback();

    /// The history's transaction number up to which the store was exported.
    qint64 exportedTransaction() const;
    bool setExportedTransaction(qint64 number, KesErrorPtr *error);
    qint64 nextSequence() const;
    bool setNextSequence(qint64 sequence, KesErrorPtr *error);
    /// Whether the first export (a snapshot of every row) was written.
    bool snapshotWritten() const;
    bool setSnapshotWritten(KesErrorPtr *error);

    QMap<QString, qint64> importedSequences() const;
    bool setImportedSequence(const QString &machine, qint64 sequence, KesErrorPtr *error);

    QMap<QString, SyncStamp> clocks(const QString &entity, const QString &globalIdentifier) const;
    bool setClock(const QString &entity, const QString &globalIdentifier, const QString &property,
                  const SyncStamp &stamp, KesErrorPtr *error);
    bool removeClocks(const QString &entity, const QString &globalIdentifier, KesErrorPtr *error);

    std::optional<SyncStamp> tombstone(const QString &entity, const QString &globalIdentifier) const;
    bool setTombstone(const QString &entity, const QString &globalIdentifier, const SyncStamp &stamp,
                      KesErrorPtr *error);
    bool removeTombstone(const QString &entity, const QString &globalIdentifier, KesErrorPtr *error);

    QList<PendingReference> pendingReferences() const;
    bool setPendingReference(const PendingReference &reference, KesErrorPtr *error);
    bool removePendingReference(const QString &entity, const QString &globalIdentifier,
                                const QString &property, KesErrorPtr *error);

private:
    explicit FolderMirrorState(std::unique_ptr<SqliteConnection> connection);
    qint64 metaNumber(const QString &key) const;
    bool setMetaNumber(const QString &key, qint64 value, KesErrorPtr *error);

    std::unique_ptr<SqliteConnection> m_connection;
};

} // namespace platform
