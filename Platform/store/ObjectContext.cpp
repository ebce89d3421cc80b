/*
 * Tracks live objects read from a persistent store or inserted here, and turns their changes into
 * saves and notifications. Changes gather in the inserted, updated and deleted lists; fetches
 * overlay those on the store's rows, save writes them as one change set, and rollback or reset
 * drops them. A weak registry maps an identity to its live object, so repeated reads refresh that
 * object instead of duplicating it. Delete rules must run before a save collects its changes. When
 * automatic merging is on, commits by other contexts arrive through the store's history, on the
 * context's own queue.
 */
#include "Platform/store/ObjectContext.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/StoreRow.h"
#include "Platform/store/StoreValue.h"
#include "Platform/syslog/SystemLog.h"

#include <QUuid>

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

constexpr qsizetype kMinimumRegistryPruneSize = 1024;

// Starts at 1, so a commit notification that carries no context identifier reads as 0 and matches
// no context.
std::atomic<quint64> g_nextContextIdentifier{1};

void logError(const QString &message)
{
    systemLogWrite(QStringLiteral("[ERROR] ObjectContext: ") + message);
}

QVariantList idList(const QSet<ManagedObjectID> &ids)
{
    QVariantList list;
    list.reserve(ids.size());
    for (const ManagedObjectID &id : ids)
        list.append(QVariant::fromValue(id));
    return list;
}

// Sort descriptors first; then stored rows by number and unsaved objects after them, the order the
// store itself breaks ties in.
bool lessInFetchOrder(const EntityDescription &entity, const QList<SortDescriptor> &descriptors,
                      const QList<int> &indexes, const ManagedObjectPtr &a, const ManagedObjectPtr &b)
{
    // Keys are compared in order and the first difference decides; a descending key just flips the
    // sign test. With values 3 and 5, c is negative, so a goes first when ascending and last when
    // descending. The two lists run in parallel: indexes[i] is the property index of
    // descriptors[i].
    for (qsizetype i = 0; i < descriptors.size(); ++i) {
        const int index = indexes[i];
        const int c =
            compareAttributeValues(entity.attributeAt(index).type, a->valueAt(index), b->valueAt(index));
        if (c != 0)
            return descriptors[i].ascending ? c < 0 : c > 0;
    }
    return compareObjectIDValues(QVariant::fromValue(a->objectID()), QVariant::fromValue(b->objectID())) < 0;
}

} // namespace

const QString ObjectContext::objectsDidChangeNotification =
    QStringLiteral("KesObjectContextObjectsDidChange");
const QString ObjectContext::didSaveNotification = QStringLiteral("KesObjectContextDidSave");
const QString ObjectContext::insertedObjectsKey = QStringLiteral("inserted");
const QString ObjectContext::updatedObjectsKey = QStringLiteral("updated");
const QString ObjectContext::deletedObjectsKey = QStringLiteral("deleted");

// Contexts must be owned by a shared_ptr from the start, because insertObject and objectForRow
// call shared_from_this and observeStore takes a weak pointer.
std::shared_ptr<ObjectContext> ObjectContext::create(std::shared_ptr<PersistentStore> store,
                                                     ConcurrencyType type)
{
    return std::shared_ptr<ObjectContext>(new ObjectContext(std::move(store), type));
}

// A main-queue context shares the main queue with other work, while other types get a queue of
// their own. The identifier is stamped on this context's change sets, which lets it recognise its
// own commits later.
ObjectContext::ObjectContext(std::shared_ptr<PersistentStore> store, ConcurrencyType type)
    : m_store(std::move(store)), m_concurrencyType(type),
      m_queue(type == ConcurrencyType::MainQueue
                  ? DispatchQueue::main()
                  : DispatchQueue::create("com.harrowind.kestrix.store-context")),
      m_identifier(g_nextContextIdentifier.fetch_add(1, std::memory_order_relaxed))
{}

ObjectContext::~ObjectContext() = default;

void ObjectContext::perform(std::function<void()> block)
{
    m_queue->async(std::move(block));
}

void ObjectContext::performAndWait(const std::function<void()> &block)
{
    m_queue->sync(block);
}

// Turning merging off drops the observers but keeps the history token. Turning it on again
// therefore resumes after the last merged transaction, and what was committed in between is picked
// up by the next merge instead of being lost.
void ObjectContext::setAutomaticallyMergesChangesFromParent(bool merges)
{
    if (merges == m_mergesAutomatically)
        return;
    m_mergesAutomatically = merges;
    if (!merges) {
        m_commitObservation.reset();
        m_remoteObservation.reset();
        return;
    }
    // The token is taken before observing starts: a commit that lands between the two steps lies
    // after the token, so the next merge finds it.
    if (!m_mergedToken) {
        KesErrorPtr error;
        m_mergedToken = m_store->currentHistoryToken(&error);
        if (!m_mergedToken)
            logError(format("Cannot find the history to merge from: %@", error));
    }
    observeStore();
}

void ObjectContext::observeStore()
{
    // The observers only hop to the context's queue: the context may be destroyed on that queue
    // meanwhile, and must never be destroyed inside a notification it observes.
    const std::weak_ptr<ObjectContext> weakSelf = weak_from_this();
    const DispatchQueueRef queue = m_queue;
    const quint64 identifier = m_identifier;
    // Collapses bursts: the first notification sets the flag and queues one merge, and later ones
    // return until it runs. Five quick commits can thus cost a single merge, which reads all five
    // from the history.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    auto schedule = [weakSelf, queue, pending] {
        if (pending->exchange(true))
            return;
        queue->async([weakSelf, pending] {
            // Cleared before merging, not after: a commit that arrives during the merge must queue
            // another one, since the history may already have been read.
            pending->store(false);
            if (const std::shared_ptr<ObjectContext> self = weakSelf.lock())
                self->scheduleMerge();
        });
    };
    m_commitObservation = NotificationObservation(
        PersistentStore::didCommitNotification, m_store.get(),
        [schedule, identifier](const Notification &notification) {
            // This context's own commits are skipped because its objects already hold the saved
            // values. The remote observer below has no such filter; mergeChangesFromHistory passes
            // over own transactions itself.
            const quint64 saver =
                notification.userInfo.value(PersistentStore::contextIdentifierKey).toULongLong();
            if (saver != identifier)
                schedule();
        });
    m_remoteObservation = NotificationObservation(PersistentStore::remoteChangeNotification, m_store.get(),
                                                  [schedule](const Notification &) { schedule(); });
}

void ObjectContext::scheduleMerge()
{
    if (!m_mergesAutomatically || !m_store->isOpen())
        return;
    KesErrorPtr error;
    if (!mergeChangesFromHistory(&error))
        logError(format("Failed to merge changes from the store's history: %@", error));
}

// Creates an unsaved object with a temporary identity. An empty global identifier is replaced by a
// fresh UUID; an unknown entity is logged and gives null. The object is kept alive by m_inserted
// while it is pending, as the registry holds it weakly.
ManagedObjectPtr ObjectContext::insertObject(const QString &entityName, const QString &globalIdentifier)
{
    const std::shared_ptr<const StoreModel> &model = m_store->model();
    const EntityDescription *entity = model->entity(entityName);
    if (!entity) {
        logError(format("Cannot insert an object of the unknown entity %@.", entityName));
        return nullptr;
    }
    ManagedObjectPtr object = entity->instantiate();
    const QString gid =
        globalIdentifier.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : globalIdentifier;
    object->bind(shared_from_this(), model, entity, ManagedObjectID::temporary(entityName), gid);
    for (int i = 0; i < entity->attributes().size(); ++i) {
        QVariant value;
        coerceAttributeValue(entity->attributeAt(i).type, entity->attributeAt(i).defaultValue, &value);
        object->m_values[i] = value;
    }
    object->m_committed = object->m_values;
    object->m_inserted = true;
    m_inserted.append(object);
    registerObject(object);
    m_noticeInserted.insert(object->objectID());
    return object;
}

void ObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    if (!object || object->context().get() != this) {
        logError(QStringLiteral("Cannot delete an object that does not belong to this context."));
        return;
    }
    if (object->m_deleted)
        return;
    // This just marks and queues the object; its row goes at the next save, and the delete rules
    // run later in propagateDeletions. It leaves m_updated because a row about to be deleted needs
    // no update. An object that was never saved stays in m_inserted too, and its two flags
    // together keep it out of the change set.
    object->m_deleted = true;
    m_deleted.append(object);
    m_deletionsToPropagate.append(object);
    m_updated.remove(object.get());
    m_noticeDeleted.insert(object->objectID());
}

void ObjectContext::objectDidChange(ManagedObject *object)
{
    m_noticeUpdated.insert(object->objectID());
    trackChanges(object);
}

void ObjectContext::trackChanges(ManagedObject *object)
{
    // Inserted objects are saved whole and deleted ones need no update, so neither enters
    // m_updated. An object whose changes have been undone, with m_changedCount back at 0, leaves
    // it. The map's shared pointer keeps a changed object alive even when nobody else holds it.
    if (object->m_inserted || object->m_deleted)
        return;
    if (object->m_changedCount > 0)
        m_updated.insert(object, object->shared_from_this());
    else
        m_updated.remove(object);
}

void ObjectContext::registerObject(const ManagedObjectPtr &object)
{
    // Objects nobody holds any more leave only an expired entry; sweep those now and then, so the
    // registry stays proportional to the objects alive.
    if (m_registered.size() >= m_registryPruneSize) {
        m_registered.removeIf([](const auto &entry) { return entry.value().expired(); });
        // The next sweep waits until the registry has doubled, which spreads the cost of sweeping
        // over many registrations. With 3000 entries left it comes at 6000; with 100 left, at
        // 1024.
        m_registryPruneSize = std::max(kMinimumRegistryPruneSize, 2 * m_registered.size());
    }
    m_registered.insert(object->objectID(), object);
}

ManagedObjectPtr ObjectContext::registeredObject(const ManagedObjectID &id) const
{
    const auto it = m_registered.constFind(id);
    return it == m_registered.constEnd() ? nullptr : it->lock();
}

// Keeps one live object per row. A registered object takes the row's values and is tracked anew,
// because fresh stored values can alter whether it still differs from the store; otherwise a new
// object is bound and registered.
ManagedObjectPtr ObjectContext::objectForRow(const EntityDescription &entity, const StoreRow &row)
{
    const ManagedObjectID id = ManagedObjectID::permanent(entity.name(), row.rowId);
    if (ManagedObjectPtr object = registeredObject(id)) {
        object->takeStoredValues(row.values);
        trackChanges(object.get());
        return object;
    }
    ManagedObjectPtr object = entity.instantiate();
    object->bind(shared_from_this(), m_store->model(), &entity, id, row.globalIdentifier, row.values);
    registerObject(object);
    return object;
}

std::optional<QList<ManagedObjectPtr>> ObjectContext::fetch(const FetchRequest &request, KesErrorPtr *error)
{
    const EntityDescription *entity = m_store->model()->entity(request.entityName());
    if (!entity) {
        failStore(error,
                  makeStoreError(StoreErrorCode::InvalidRequest,
                                 format("There is no entity named %@ to fetch.", request.entityName())));
        return std::nullopt;
    }
    // Resolving the predicate and checking the sort keys here lets fetchResolved dereference the
    // entity and look up property indexes without checks of its own.
    StorePredicate predicate;
    if (!request.predicate().resolve(*entity, &predicate, error))
        return std::nullopt;
    for (const SortDescriptor &descriptor : request.sortDescriptors()) {
        const AttributeDescription *attribute = entity->attribute(descriptor.key);
        if (!attribute || attribute->type == AttributeType::Dictionary) {
            failStore(error,
                      makeStoreError(StoreErrorCode::InvalidRequest,
                                     format("%@ cannot be sorted by %@.", entity->name(), descriptor.key)));
            return std::nullopt;
        }
    }
    return fetchResolved(request, predicate, error);
}

std::optional<QList<ManagedObjectPtr>>
ObjectContext::fetchResolved(const FetchRequest &request, const StorePredicate &predicate, KesErrorPtr *error)
{
    const EntityDescription &entity = *m_store->model()->entity(request.entityName());
    QList<ManagedObjectPtr> candidates; // unsaved state to read in memory
    QSet<ManagedObjectID> excluded;     // stored rows whose truth is in memory
    if (request.includesPendingChanges()) {
        // Unsaved and changed objects are judged by their values in memory. Say a stored row has
        // 20 in some attribute and its object now has 30: in the store, a predicate for 30 would
        // miss the row and one for 20 would match it, so the row is excluded and the object
        // evaluated instead.
        for (const ManagedObjectPtr &object : std::as_const(m_inserted)) {
            if (!object->m_deleted && object->entity() == &entity)
                candidates.append(object);
        }
        for (const ManagedObjectPtr &object : std::as_const(m_updated)) {
            if (object->entity() == &entity) {
                candidates.append(object);
                excluded.insert(object->objectID());
            }
        }
        for (const ManagedObjectPtr &object : std::as_const(m_deleted)) {
            if (!object->m_inserted && object->entity() == &entity)
                excluded.insert(object->objectID());
        }
    }

    // Each excluded row may take a place of the limit, so ask for that many more.
    const int limit = request.fetchLimit();
    // With a limit of 10 and 3 excluded rows the store is asked for 13, so 10 usable rows remain
    // even if all 3 come back. A limit of 0 means none and stays 0.
    const int storeLimit = limit > 0 ? limit + static_cast<int>(excluded.size()) : 0;
    FetchRequest storeRequest = request;
    storeRequest.setPredicate(predicate);
    std::optional<QList<StoreRow>> rows = m_store->fetchRows(storeRequest, storeLimit, error);
    if (!rows)
        return std::nullopt;

    QList<ManagedObjectPtr> result;
    result.reserve(rows->size() + candidates.size());
    for (const StoreRow &row : std::as_const(*rows)) {
        if (!excluded.isEmpty() && excluded.contains(ManagedObjectID::permanent(entity.name(), row.rowId)))
            continue;
        result.append(objectForRow(entity, row));
    }
    if (!candidates.isEmpty()) {
        bool added = false;
        for (const ManagedObjectPtr &object : std::as_const(candidates)) {
            if (predicate.evaluate(*object)) {
                result.append(object);
                added = true;
            }
        }
        if (added) {
            QList<int> indexes;
            for (const SortDescriptor &descriptor : request.sortDescriptors())
                indexes.append(entity.propertyIndex(descriptor.key));
            std::stable_sort(result.begin(), result.end(),
                             [&](const ManagedObjectPtr &a, const ManagedObjectPtr &b) {
                                 return lessInFetchOrder(entity, request.sortDescriptors(), indexes, a, b);
                             });
        }
    }
    // The result may exceed the limit through the extra rows asked for or the objects added, so it
    // is cut after sorting, not before.
    if (limit > 0 && result.size() > limit)
        result.resize(limit);
    return result;
}

std::optional<qint64> ObjectContext::count(const FetchRequest &request, KesErrorPtr *error)
{
    // The store can count by itself as long as no unsaved insert, update or deletion concerns the
    // entity. Otherwise its number may be off, and the objects are fetched and counted, which
    // costs a full fetch but takes memory into account.
    bool pending = false;
    if (request.includesPendingChanges()) {
        const auto ofEntity = [&](const ManagedObjectPtr &object) {
            return object->entityName() == request.entityName();
        };
        pending = std::any_of(m_inserted.cbegin(), m_inserted.cend(), ofEntity) ||
                  std::any_of(m_updated.cbegin(), m_updated.cend(), ofEntity) ||
                  std::any_of(m_deleted.cbegin(), m_deleted.cend(), ofEntity);
    }
    if (pending) {
        std::optional<QList<ManagedObjectPtr>> objects = fetch(request, error);
        if (!objects)
            return std::nullopt;
        return objects->size();
    }
    const EntityDescription *entity = m_store->model()->entity(request.entityName());
    if (!entity) {
        failStore(error,
                  makeStoreError(StoreErrorCode::InvalidRequest,
                                 format("There is no entity named %@ to count.", request.entityName())));
        return std::nullopt;
    }
    FetchRequest storeRequest = request;
    StorePredicate predicate;
    if (!request.predicate().resolve(*entity, &predicate, error))
        return std::nullopt;
    storeRequest.setPredicate(predicate);
    std::optional<qint64> count = m_store->countRows(storeRequest, error);
    if (count && request.fetchLimit() > 0)
        count = std::min<qint64>(*count, request.fetchLimit());
    return count;
}

// Prefers the live object and returns it without reading the store, so its values may be older
// than the row. Null without an error can mean a null identity, a temporary one that is not
// registered, or a row that does not exist.
ManagedObjectPtr ObjectContext::existingObject(const ManagedObjectID &id, KesErrorPtr *error)
{
    if (id.isNull())
        return nullptr;
    if (ManagedObjectPtr object = registeredObject(id))
        return object;
    if (id.isTemporary())
        return nullptr;
    const EntityDescription *entity = m_store->model()->entity(id.entityName());
    if (!entity) {
        failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                        format("There is no entity named %@.", id.entityName())));
        return nullptr;
    }
    std::optional<QList<StoreRow>> rows = m_store->fetchRows(*entity, {id.rowId()}, error);
    if (!rows || rows->isEmpty())
        return nullptr;
    return objectForRow(*entity, rows->constFirst());
}

ManagedObjectPtr ObjectContext::objectWithGlobalIdentifier(const QString &entityName,
                                                           const QString &globalIdentifier,
                                                           KesErrorPtr *error)
{
    // Unsaved objects are searched first because the store does not know them yet. A saved object
    // is looked up in the store even if it is live, and objectForRow then refreshes it with the
    // row just read.
    for (const ManagedObjectPtr &object : std::as_const(m_inserted)) {
        if (object->globalIdentifier() == globalIdentifier && object->entityName() == entityName)
            return object;
    }
    const EntityDescription *entity = m_store->model()->entity(entityName);
    if (!entity) {
        failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                        format("There is no entity named %@.", entityName)));
        return nullptr;
    }
    std::optional<QList<StoreRow>> rows =
        m_store->fetchRowsWithGlobalIdentifier(*entity, globalIdentifier, error);
    if (!rows || rows->isEmpty())
        return nullptr;
    return objectForRow(*entity, rows->constFirst());
}

// An object inserted and then deleted before any save counts as no change: the second test drops
// it for being deleted, the third for being inserted.
bool ObjectContext::hasChanges() const
{
    return !m_updated.isEmpty() ||
           std::any_of(m_inserted.cbegin(), m_inserted.cend(), [](const auto &o) { return !o->m_deleted; }) ||
           std::any_of(m_deleted.cbegin(), m_deleted.cend(), [](const auto &o) { return !o->m_inserted; });
}

QList<ManagedObjectPtr> ObjectContext::insertedObjects() const
{
    QList<ManagedObjectPtr> objects;
    for (const ManagedObjectPtr &object : m_inserted) {
        if (!object->m_deleted)
            objects.append(object);
    }
    return objects;
}

QList<ManagedObjectPtr> ObjectContext::updatedObjects() const
{
    return m_updated.values();
}

QList<ManagedObjectPtr> ObjectContext::deletedObjects() const
{
    QList<ManagedObjectPtr> objects;
    for (const ManagedObjectPtr &object : m_deleted) {
        if (!object->m_inserted)
            objects.append(object);
    }
    return objects;
}

// Works through the deleted objects as a queue, to which deleteObject appends the cascades. If A
// cascades to B and B to C, deleting A processes all three. Cycles end because an object already
// marked deleted is not queued again. Returns false at the first failed fetch.
bool ObjectContext::propagateDeletions(KesErrorPtr *error)
{
    while (!m_deletionsToPropagate.isEmpty()) {
        const ManagedObjectPtr object = m_deletionsToPropagate.constFirst();
        for (const RelationshipDescription &relationship : object->entity()->relationships()) {
            KesErrorPtr fetchError;
            if (relationship.toMany) {
                const QList<ManagedObjectPtr> destinations = object->objects(relationship.name, &fetchError);
                if (fetchError)
                    return failStore(error, fetchError);
                for (const ManagedObjectPtr &destination : destinations) {
                    if (destination->m_deleted)
                        continue;
                    // Without a cascade the destinations survive, so their inverse link is
                    // cleared; otherwise they would go on naming a deleted object.
                    if (relationship.deleteRule == DeleteRule::Cascade)
                        deleteObject(destination);
                    else
                        destination->setObject(relationship.inverseName, nullptr);
                }
            } else if (relationship.deleteRule == DeleteRule::Cascade) {
                const ManagedObjectPtr destination = object->object(relationship.name, &fetchError);
                if (fetchError)
                    return failStore(error, fetchError);
                if (destination && !destination->m_deleted)
                    deleteObject(destination);
            }
        }
        // Removed when its relationships are done, so after a failure the object stays at the
        // front and the next call starts over with it.
        m_deletionsToPropagate.removeFirst();
    }
    return true;
}

void ObjectContext::processPendingChanges()
{
    KesErrorPtr error;
    // A failure here is logged and does not hold back the notices; the unfinished deletions stay
    // queued for the next call or save.
    if (!propagateDeletions(&error))
        logError(format("Failed to apply the delete rules: %@", error));
    if (m_noticeInserted.isEmpty() && m_noticeUpdated.isEmpty() && m_noticeDeleted.isEmpty())
        return;
    const QVariantList inserted = idList(m_noticeInserted);
    const QVariantList updated = idList(m_noticeUpdated - m_noticeInserted - m_noticeDeleted);
    const QVariantList deleted = idList(m_noticeDeleted);
    // Emptied before posting, so changes that observers make during the notification start a new
    // round instead of being wiped.
    m_noticeInserted.clear();
    m_noticeUpdated.clear();
    m_noticeDeleted.clear();
    postObjectsDidChange(objectsDidChangeNotification, inserted, updated, deleted);
}

bool ObjectContext::save(KesErrorPtr *error)
{
    if (!m_store->isOpen())
        return failStore(error,
                         makeStoreError(StoreErrorCode::NotOpen,
                                        format("The persistent store at %@ is closed.", m_store->url())));
    // Comes before the changes are gathered, because delete rules can add further deletions and
    // updates.
    if (!propagateDeletions(error))
        return false;

    const QList<ManagedObjectPtr> updated = sortedUpdatedObjects();
    const StoreChangeSet changes = changeSet(updated);
    StoreSaveResult result;
    if (!changes.isEmpty()) {
        // On failure the method leaves before settling, so pending changes stay in place and the
        // save can be tried again.
        std::optional<StoreSaveResult> saved = m_store->save(changes, error);
        if (!saved)
            return false;
        result = std::move(*saved);
    }

    SavedIdentities saved;
    // Settling runs even for an empty change set, as objects inserted and then deleted must still
    // be detached. Inserts go first: they give changed objects the new row identities before those
    // are committed, and they detach the deleted inserts that settleDeletedObjects recognises by
    // their missing context.
    settleInsertedObjects(result, updated, &saved);
    settleUpdatedObjects(updated, result, &saved);
    settleDeletedObjects(&saved);
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_noticeInserted.clear();
    m_noticeUpdated.clear();
    m_noticeDeleted.clear();
    if (!changes.isEmpty())
        postObjectsDidChange(didSaveNotification, idList(saved.inserted), idList(saved.updated),
                             idList(saved.deleted));
    return true;
}

QList<ManagedObjectPtr> ObjectContext::sortedUpdatedObjects() const
{
    // The map is keyed by pointer, so its own order means nothing; sorting by entity name and row
    // number hands the store its updates in a repeatable order.
    QList<ManagedObjectPtr> updated = m_updated.values();
    std::sort(updated.begin(), updated.end(), [](const ManagedObjectPtr &a, const ManagedObjectPtr &b) {
        return a->entityName() != b->entityName() ? a->entityName() < b->entityName()
                                                  : a->objectID().rowId() < b->objectID().rowId();
    });
    return updated;
}

StoreChangeSet ObjectContext::changeSet(const QList<ManagedObjectPtr> &updated) const
{
    StoreChangeSet changes;
    changes.author = m_transactionAuthor;
    changes.contextName = m_name;
    changes.contextIdentifier = m_identifier;
    // An object both inserted and deleted appears in neither inserts nor deletes, since the store
    // never held it.
    for (const ManagedObjectPtr &object : std::as_const(m_inserted)) {
        if (!object->m_deleted)
            changes.inserts.append(
                {object->entity(), object->objectID(), object->globalIdentifier(), object->m_values});
    }
    for (const ManagedObjectPtr &object : updated) {
        StoreChangeSet::Update update{
            object->entity(), object->objectID().rowId(), object->globalIdentifier(), {}, object->m_values};
        // An update carries the whole value list but names the changed properties by index:
        // changes to properties 1 and 3 give {1, 3}.
        for (int i = 0; i < object->entity()->propertyCount(); ++i) {
            if (object->isChanged(i))
                update.changedIndexes.append(i);
        }
        changes.updates.append(std::move(update));
    }
    for (const ManagedObjectPtr &object : std::as_const(m_deleted)) {
        if (!object->m_inserted)
            changes.deletes.append(
                {object->entity(), object->objectID().rowId(), object->globalIdentifier()});
    }
    return changes;
}

void ObjectContext::settleInsertedObjects(const StoreSaveResult &result,
                                          const QList<ManagedObjectPtr> &updated, SavedIdentities *saved)
{
    QHash<quint64, ManagedObjectID> permanentIDs;
    for (const ManagedObjectPtr &object : std::as_const(m_inserted)) {
        // The old entry must go while the object still has its temporary identity; once m_objectID
        // changes, the object no longer leads to that key.
        m_registered.remove(object->objectID());
        if (object->m_deleted) {
            object->detach();
            continue;
        }
        const quint64 temporary = object->objectID().temporaryNumber();
        const ManagedObjectID id =
            ManagedObjectID::permanent(object->entityName(), result.rowIdsByTemporaryNumber.value(temporary));
        permanentIDs.insert(temporary, id);
        object->m_objectID = id;
        object->m_inserted = false;
        object->commitValues();
        registerObject(object);
        saved->inserted.insert(id);
    }
    if (permanentIDs.isEmpty())
        return;
    // Every value that named an object by its temporary identity now names its row. Only saved objects
    // can hold one: a temporary identity is set as a change, never read from the store.
    QList<ManagedObjectPtr> holders;
    for (const ManagedObjectPtr &object : std::as_const(m_inserted)) {
        if (object->context())
            holders.append(object);
    }
    holders.append(updated);
    for (const ManagedObjectPtr &object : std::as_const(holders)) {
        // Relationship values follow the attributes in the property list. With 3 attributes and 5
        // properties, indexes 3 and 4 are visited. Both value lists are rewritten, as the inserted
        // objects have already committed theirs and the updated ones have not.
        for (int i = object->entity()->attributes().size(); i < object->entity()->propertyCount(); ++i) {
            for (QList<QVariant> *values : {&object->m_values, &object->m_committed}) {
                QVariant &value = (*values)[i];
                if (!value.isValid())
                    continue;
                const ManagedObjectID named = value.value<ManagedObjectID>();
                if (named.isTemporary() && permanentIDs.contains(named.temporaryNumber()))
                    value = QVariant::fromValue(permanentIDs.value(named.temporaryNumber()));
            }
        }
    }
}

void ObjectContext::settleUpdatedObjects(const QList<ManagedObjectPtr> &updated,
                                         const StoreSaveResult &result, SavedIdentities *saved)
{
    for (const ManagedObjectPtr &object : updated) {
        // The store reports this row as gone, so there is nothing to commit: the object is
        // detached and announced as deleted, not updated.
        if (result.vanishedObjects.contains(object->objectID())) {
            m_registered.remove(object->objectID());
            object->detach();
            saved->deleted.insert(object->objectID());
            continue;
        }
        object->commitValues();
        saved->updated.insert(object->objectID());
    }
}

void ObjectContext::settleDeletedObjects(SavedIdentities *saved)
{
    for (const ManagedObjectPtr &object : std::as_const(m_deleted)) {
        if (!object->context())
            continue; // an inserted object, forgotten with the inserts
        m_registered.remove(object->objectID());
        object->commitValues();
        object->detach();
        saved->deleted.insert(object->objectID());
    }
}

void ObjectContext::rollback()
{
    // Deleted objects need discardChanges here, since deleteObject took them out of m_updated and
    // the last loop would miss them. Those also inserted are left to the next loop, which detaches
    // them.
    for (const ManagedObjectPtr &object : std::as_const(m_deleted)) {
        if (object->m_inserted)
            continue;
        object->m_deleted = false;
        object->discardChanges();
    }
    for (const ManagedObjectPtr &object : std::as_const(m_inserted)) {
        m_registered.remove(object->objectID());
        object->detach();
    }
    for (const ManagedObjectPtr &object : std::as_const(m_updated))
        object->discardChanges();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_deletionsToPropagate.clear();
    m_noticeInserted.clear();
    m_noticeUpdated.clear();
    m_noticeDeleted.clear();
}

// Unlike rollback, this detaches saved objects too, so handles held elsewhere no longer belong to
// the context. The registry reaches the pending objects as well, because insertObject and
// objectForRow register what they create.
void ObjectContext::reset()
{
    for (const std::weak_ptr<ManagedObject> &weak : std::as_const(m_registered)) {
        if (const ManagedObjectPtr object = weak.lock())
            object->detach();
    }
    m_registered.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_deletionsToPropagate.clear();
    m_noticeInserted.clear();
    m_noticeUpdated.clear();
    m_noticeDeleted.clear();
}

// The object leaves the pending lists too, so a later save does not try to write a row that is
// gone; its unsaved changes are dropped.
void ObjectContext::forget(const ManagedObjectPtr &object)
{
    m_registered.remove(object->objectID());
    m_updated.remove(object.get());
    m_inserted.removeAll(object);
    m_deleted.removeAll(object);
    m_deletionsToPropagate.removeAll(object);
    object->detach();
}

bool ObjectContext::refreshObject(const ManagedObjectPtr &object, bool mergeChanges, KesErrorPtr *error)
{
    if (!object || object->context().get() != this)
        return failStore(error,
                         makeStoreError(StoreErrorCode::ForeignObject,
                                        QStringLiteral("Cannot refresh an object of another context.")));
    if (object->m_inserted)
        return true;
    std::optional<QList<StoreRow>> rows =
        m_store->fetchRows(*object->entity(), {object->objectID().rowId()}, error);
    if (!rows)
        return false;
    // A missing row is not an error: the object is forgotten with its unsaved changes, and the
    // caller still gets true.
    if (rows->isEmpty()) {
        forget(object);
        return true;
    }
    // Unless changes are to be merged, they are discarded before the stored values come in;
    // trackChanges afterwards settles whether the object still belongs in m_updated.
    if (!mergeChanges)
        object->discardChanges();
    object->takeStoredValues(rows->constFirst().values);
    trackChanges(object.get());
    return true;
}

std::optional<QList<HistoryTransaction>> ObjectContext::fetchHistory(const std::optional<HistoryToken> &after,
                                                                     KesErrorPtr *error)
{
    return m_store->history(after, error);
}

// Reads the transactions after m_mergedToken, sorts their changes into three groups, then applies
// deletions before updates and posts one notification. Inserted rows are reported by identity
// without being loaded.
bool ObjectContext::mergeChangesFromHistory(KesErrorPtr *error)
{
    std::optional<QList<HistoryTransaction>> transactions = m_store->history(m_mergedToken, error);
    if (!transactions)
        return false;
    if (transactions->isEmpty())
        return true;
    m_mergedToken = transactions->constLast().token;

    QSet<ManagedObjectID> inserted;
    QSet<ManagedObjectID> deleted;
    QHash<QString, QList<qint64>> updatedRows;
    const QString connection = m_store->connectionIdentifier();
    for (const HistoryTransaction &transaction : std::as_const(*transactions)) {
        // Both parts are needed to recognise this context's own transactions: context identifiers
        // are counted per process, so another connection may use the same number.
        if (transaction.connectionIdentifier == connection && transaction.contextIdentifier == m_identifier)
            continue;
        for (const HistoryChange &change : transaction.changes) {
            switch (change.type) {
            case HistoryChangeType::Insert:
                inserted.insert(change.objectID);
                break;
            case HistoryChangeType::Update:
                if (registeredObject(change.objectID))
                    updatedRows[change.objectID.entityName()].append(change.objectID.rowId());
                break;
            case HistoryChangeType::Delete:
                deleted.insert(change.objectID);
                break;
            }
        }
    }

    QSet<ManagedObjectID> deletedHere;
    // Deletions of rows with no live object here have nothing to act on and are left out of the
    // notification.
    for (const ManagedObjectID &id : std::as_const(deleted)) {
        if (const ManagedObjectPtr object = registeredObject(id)) {
            forget(object);
            deletedHere.insert(id);
        }
    }
    QSet<ManagedObjectID> refreshed;
    for (auto it = updatedRows.cbegin(); it != updatedRows.cend(); ++it) {
        const EntityDescription *entity = m_store->model()->entity(it.key());
        QList<qint64> rowIds;
        for (qint64 rowId : it.value()) {
            // Several updates of one row need a single read, and rows deleted by any of the
            // transactions need none. Updates to rows 4, 4 and 7, with 7 also deleted, lead to a
            // read of row 4 alone.
            if (!deleted.contains(ManagedObjectID::permanent(it.key(), rowId)) && !rowIds.contains(rowId))
                rowIds.append(rowId);
        }
        if (!entity || rowIds.isEmpty())
            continue;
        std::optional<QList<StoreRow>> rows = m_store->fetchRows(*entity, rowIds, error);
        if (!rows)
            return false;
        for (const StoreRow &row : std::as_const(*rows)) {
            objectForRow(*entity, row);
            refreshed.insert(ManagedObjectID::permanent(entity->name(), row.rowId));
        }
    }
    if (!inserted.isEmpty() || !refreshed.isEmpty() || !deletedHere.isEmpty())
        postObjectsDidChange(objectsDidChangeNotification, idList(inserted), idList(refreshed),
                             idList(deletedHere));
    return true;
}

void ObjectContext::postObjectsDidChange(const QString &name, const QVariantList &inserted,
                                         const QVariantList &updated, const QVariantList &deleted)
{
    NotificationCenter::defaultCenter().post(
        name, this,
        {{insertedObjectsKey, inserted}, {updatedObjectsKey, updated}, {deletedObjectsKey, deleted}});
}

} // namespace platform
