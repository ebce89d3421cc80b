#pragma once

// One open store: the rows of a model's entities, its metadata and its persistent history. Contexts
// read and write through it; every save is one transaction. There is one implementation,
// SqlitePersistentStore (linux/), which keeps a file in WAL mode or, for tests, a database in memory.
// A store is safe to use from several threads; the objects of a context are not.
//
// Notifications (sender: the store):
// - remoteChangeNotification: another connection (another store object, in this process or another)
//   committed to the same file. Posted on a watcher thread. User info: storeURLKey (QUrl) and
//   historyTokenKey (HistoryToken of the newest transaction seen).
// - didCommitNotification: a context of this store object saved. Posted on the saving thread, after
//   the commit. User info: historyTokenKey, contextIdentifierKey (quint64).

#include "Platform/foundation/KesError.h"
#include "Platform/store/FetchRequest.h"
#include "Platform/store/HistoryToken.h"
#include "Platform/store/HistoryTransaction.h"
#include "Platform/store/StoreChangeSet.h"
#include "Platform/store/StoreDescription.h"
#include "Platform/store/StoreModel.h"
#include "Platform/store/StoreRow.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

class PersistentStore {
public:
    static const QString remoteChangeNotification;
    static const QString didCommitNotification;
    static const QString storeURLKey;
    static const QString historyTokenKey;
    static const QString contextIdentifierKey;

    /// Metadata keys the store keeps itself; setMetadata() leaves them alone.
    static const QString schemaVersionMetadataKey;
    static const QString storeIdentifierMetadataKey;
    static const QString modelNameMetadataKey;

    virtual ~PersistentStore();

    virtual const StoreDescription &description() const = 0;
    QUrl url() const { return description().url; }
    virtual const std::shared_ptr<const StoreModel> &model() const = 0;
    /// A UUID made when the file was created; it names the store in history tokens.
    virtual QString identifier() const = 0;
    /// A UUID made when this store object opened: tells its transactions from other connections'.
    virtual QString connectionIdentifier() const = 0;
    virtual bool isOpen() const = 0;
    /// Closes the connections. Later calls fail with StoreErrorCode::NotOpen. Not from inside a
    /// remote-change observer: closing waits for the watcher thread that posts it.
    virtual void close() = 0;

    /// The metadata: property-list values by key, the store's own keys included.
    virtual QVariantMap metadata() const = 0;
    /// Replaces the metadata (except the store's own keys) and writes it at once, in its own transaction.
    virtual bool setMetadata(const QVariantMap &metadata, KesErrorPtr *error) = 0;

    /// Stored rows only (no context's unsaved changes), in the request's order, tie-broken by row
    /// number; `limit` (0: none) replaces the request's.
    virtual std::optional<QList<StoreRow>> fetchRows(const FetchRequest &request, int limit,
                                                     KesErrorPtr *error) = 0;
    /// The stored rows among these numbers; missing ones are left out.
    virtual std::optional<QList<StoreRow>> fetchRows(const EntityDescription &entity,
                                                     const QList<qint64> &rowIds, KesErrorPtr *error) = 0;
    virtual std::optional<QList<StoreRow>> fetchRowsWithGlobalIdentifier(const EntityDescription &entity,
                                                                         const QString &globalIdentifier,
                                                                         KesErrorPtr *error) = 0;
    virtual std::optional<qint64> countRows(const FetchRequest &request, KesErrorPtr *error) = 0;

    /// Writes the change set as one transaction, with its history transaction when the history is kept.
    /// On failure nothing is written.
    virtual std::optional<StoreSaveResult> save(const StoreChangeSet &changes, KesErrorPtr *error) = 0;

    /// The transactions after the token (all with no token), oldest first, with their changes.
    virtual std::optional<QList<HistoryTransaction>> history(const std::optional<HistoryToken> &after,
                                                             KesErrorPtr *error) = 0;
    /// The token after the newest transaction (number 0 for an empty history).
    virtual std::optional<HistoryToken> currentHistoryToken(KesErrorPtr *error) = 0;
    /// Removes the transactions older than the date (a mirror or a sweep calls this once the history
    /// is no longer needed); tokens stay valid.
    virtual bool deleteHistory(const QDateTime &before, KesErrorPtr *error) = 0;
};

} // namespace platform
