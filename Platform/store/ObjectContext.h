#pragma once

// The place where rows are worked with: a context fetches objects from its store, keeps one object per
// row, collects inserts, changes and deletions, and writes them all in one transaction when saved.
// A context belongs to a queue: the main queue (the view context every subsystem uses) or a private
// serial queue of its own; it and its objects are used there only (perform() gets there).
//
// Saving: the changed properties of each object are written over the stored row's, property by
// property, so another connection's change to a property this context did not touch survives.
//
// Merging: a context that automatically merges reads the history after every save of another context
// of its store and after every remote change, and brings its objects up to date (unsaved changes win
// property by property; rows deleted elsewhere leave the context).
//
// Notifications (sender: the context, posted on its queue):
// - objectsDidChangeNotification: objects changed by processPendingChanges(), a save or a merge.
//   User info: insertedObjectsKey, updatedObjectsKey, deletedObjectsKey (QVariantList of ManagedObjectID).
// - didSaveNotification: after a successful save; same keys, with the saved objects' permanent identities.

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/foundation/KesError.h"
#include "Platform/notification/NotificationCenter.h"
#include "Platform/store/FetchRequest.h"
#include "Platform/store/HistoryToken.h"
#include "Platform/store/HistoryTransaction.h"
#include "Platform/store/ManagedObject.h"
#include "Platform/store/ManagedObjectID.h"
#include "Platform/store/StoreChangeSet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class PersistentStore;
struct StoreRow;

class ObjectContext : public std::enable_shared_from_this<ObjectContext> {
public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };

    static const QString objectsDidChangeNotification;
    static const QString didSaveNotification;
    static const QString insertedObjectsKey;
    static const QString updatedObjectsKey;
    static const QString deletedObjectsKey;

    static std::shared_ptr<ObjectContext> create(std::shared_ptr<PersistentStore> store,
                                                 ConcurrencyType type = ConcurrencyType::MainQueue);
    ~ObjectContext();
    ObjectContext(const ObjectContext &) = delete;
    ObjectContext &operator=(const ObjectContext &) = delete;

    const std::shared_ptr<PersistentStore> &persistentStore() const { return m_store; }
    ConcurrencyType concurrencyType() const { return m_concurrencyType; }
    const DispatchQueueRef &queue() const { return m_queue; }
    /// Runs the block on the context's queue, later.
    void perform(std::function<void()> block);
    /// Runs the block on the context's queue and returns when it ran.
    void performAndWait(const std::function<void()> &block);

    /// Unique in the process; the history records it with each save.
    quint64 identifier() const { return m_identifier; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    /// Recorded with each save in the history; tells the program's own saves from a mirror's imports.
    const QString &transactionAuthor() const { return m_transactionAuthor; }
    void setTransactionAuthor(const QString &author) { m_transactionAuthor = author; }
    bool automaticallyMergesChangesFromParent() const { return m_mergesAutomatically; }
    void setAutomaticallyMergesChangesFromParent(bool merges);

    /// A new object of the entity with its default values; null (and logged) for an unknown entity.
    /// A mirror passes the global identifier of the row it imports; otherwise a new one is made.
    ManagedObjectPtr insertObject(const QString &entityName, const QString &globalIdentifier = QString());
    template <typename T> std::shared_ptr<T> insert()
    {
        return std::dynamic_pointer_cast<T>(insertObject(T::entityName()));
    }
    /// Marks the object deleted; its delete rules run at processPendingChanges() or save(). Deleting an
    /// inserted object just forgets it at the save.
    void deleteObject(const ManagedObjectPtr &object);

    /// The objects that meet the request; nothing (with the error) when the fetch failed.
    std::optional<QList<ManagedObjectPtr>> fetch(const FetchRequest &request, KesErrorPtr *error = nullptr);
    template <typename T>
    std::optional<QList<std::shared_ptr<T>>> fetchObjects(const FetchRequest &request,
                                                          KesErrorPtr *error = nullptr)
    {
        std::optional<QList<ManagedObjectPtr>> objects = fetch(request, error);
        if (!objects)
            return std::nullopt;
        QList<std::shared_ptr<T>> typed;
        typed.reserve(objects->size());
        for (const ManagedObjectPtr &object : *objects) {
            if (auto cast = std::dynamic_pointer_cast<T>(object))
                typed.append(std::move(cast));
        }
        return typed;
    }
    /// How many objects fetch() would give.
    std::optional<qint64> count(const FetchRequest &request, KesErrorPtr *error = nullptr);
    /// The object of a stored or inserted row of this context; null when there is no such row (no
    /// error then) or the fetch failed (with the error).
    ManagedObjectPtr existingObject(const ManagedObjectID &id, KesErrorPtr *error = nullptr);
    ManagedObjectPtr objectWithGlobalIdentifier(const QString &entityName, const QString &globalIdentifier,
                                                KesErrorPtr *error = nullptr);

    bool hasChanges() const;
    QList<ManagedObjectPtr> insertedObjects() const;
    QList<ManagedObjectPtr> updatedObjects() const;
    QList<ManagedObjectPtr> deletedObjects() const;

    /// Runs the delete rules of the deletions so far (cascades delete, nullifies clear inverses) and
    /// posts objectsDidChangeNotification.
    void processPendingChanges();
    /// Writes every change in one transaction. On failure nothing is written and every change stays in
    /// the context (for another save or a rollback).
    bool save(KesErrorPtr *error = nullptr);
    /// Discards every unsaved change.
    void rollback();
    /// Forgets every object (they leave the context) and every change.
    void reset();
    /// Reloads the object's stored values; with mergeChanges its changed properties keep their values,
    /// without it they are discarded. An object whose row is gone leaves the context.
    bool refreshObject(const ManagedObjectPtr &object, bool mergeChanges, KesErrorPtr *error = nullptr);

    /// The store's history after the token (all of it with none).
    std::optional<QList<HistoryTransaction>> fetchHistory(const std::optional<HistoryToken> &after,
                                                          KesErrorPtr *error = nullptr);
    /// Reads what others saved since the last merge into the objects (automatic merging does this on
    /// every commit notice).
    bool mergeChangesFromHistory(KesErrorPtr *error = nullptr);

private:
    friend class ManagedObject;

    ObjectContext(std::shared_ptr<PersistentStore> store, ConcurrencyType type);
    void observeStore();

    void objectDidChange(ManagedObject *object);
    /// Keeps the object in the updated set exactly while it has changed properties.
    void trackChanges(ManagedObject *object);
    void registerObject(const ManagedObjectPtr &object);
    ManagedObjectPtr registeredObject(const ManagedObjectID &id) const;
    ManagedObjectPtr objectForRow(const EntityDescription &entity, const StoreRow &row);
    bool propagateDeletions(KesErrorPtr *error);

    // The steps of a save.
    struct SavedIdentities {
        QSet<ManagedObjectID> inserted;
        QSet<ManagedObjectID> updated;
        QSet<ManagedObjectID> deleted;
    };
    /// The changed objects by entity, then row, so that the store writes them in a fixed order.
    QList<ManagedObjectPtr> sortedUpdatedObjects() const;
    StoreChangeSet changeSet(const QList<ManagedObjectPtr> &updated) const;
    /// Gives the saved inserts their permanent identities, also where other saved objects name them.
    void settleInsertedObjects(const StoreSaveResult &result, const QList<ManagedObjectPtr> &updated,
                               SavedIdentities *saved);
    /// Commits the saved changes; an object whose row vanished meanwhile leaves the context as deleted.
    void settleUpdatedObjects(const QList<ManagedObjectPtr> &updated, const StoreSaveResult &result,
                              SavedIdentities *saved);
    void settleDeletedObjects(SavedIdentities *saved);
    std::optional<QList<ManagedObjectPtr>> fetchResolved(const FetchRequest &request,
                                                         const StorePredicate &predicate, KesErrorPtr *error);
    void forget(const ManagedObjectPtr &object);
    void scheduleMerge();
    void postObjectsDidChange(const QString &name, const QVariantList &inserted, const QVariantList &updated,
                              const QVariantList &deleted);

    std::shared_ptr<PersistentStore> m_store;
    ConcurrencyType m_concurrencyType;
    DispatchQueueRef m_queue;
    quint64 m_identifier;
    QString m_name;
    QString m_transactionAuthor;
    bool m_mergesAutomatically = false;
    std::optional<HistoryToken> m_mergedToken;

    QHash<ManagedObjectID, std::weak_ptr<ManagedObject>> m_registered;
    qsizetype m_registryPruneSize = 1024;
    QList<ManagedObjectPtr> m_inserted;
    QHash<const ManagedObject *, ManagedObjectPtr> m_updated;
    QList<ManagedObjectPtr> m_deleted;
    QList<ManagedObjectPtr> m_deletionsToPropagate;
    // Changed since the last objectsDidChange notice.
    QSet<ManagedObjectID> m_noticeInserted;
    QSet<ManagedObjectID> m_noticeUpdated;
    QSet<ManagedObjectID> m_noticeDeleted;

    NotificationObservation m_commitObservation;
    NotificationObservation m_remoteObservation;
};

} // namespace platform
