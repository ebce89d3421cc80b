/*
 * Answers questions about the stored layout rows and passes inserts, saves and rollbacks on to the
 * object context. The queries build a predicate, run it through fetch() and, when that fails, log
 * the error and answer with an empty result, so callers cannot tell a failure from an absence of
 * rows. Rows are live when they have no trash date of their own, and reachable when no folder
 * above them is trashed either; the second test cannot be put in these predicates and is made
 * afterwards by walking up the parents.
 */
#include "Kes/layout/KesLayoutStore.h"

#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVLog.h"

#include <QSet>

using platform::FetchRequest;
using platform::SortDescriptor;
using platform::StorePredicate;

namespace {

// These names are looked up in the store's model at run time, so a change here has to go together
// with the stored attribute names.
const QString kParent = QStringLiteral("parent");
const QString kTrashedAt = QStringLiteral("trashedAt");
const QString kKind = QStringLiteral("kind");
const QString kCanonical = QStringLiteral("canonical");
const QString kProviderIdentifier = QStringLiteral("providerIdentifier");
const QString kIdentifier = QStringLiteral("identifier");
const QString kSortKey = QStringLiteral("sortKey");

// This looks at the row's own date only: a row inside a trashed folder still counts as live.
StorePredicate isLive()
{
    return StorePredicate::isNil(kTrashedAt);
}

StorePredicate isKind(KesLayoutItemKind kind)
{
    return StorePredicate::equal(kKind, KesLayoutItemKindValue(kind));
}

FetchRequest requestWithPredicate(const StorePredicate &predicate)
{
    FetchRequest request = KesdLayoutItem::fetchRequest();
    request.setPredicate(predicate);
    return request;
}

} // namespace

KesLayoutStore::KesLayoutStore(std::shared_ptr<KesCoreDataManager> coreDataManager)
    : m_coreDataManager(std::move(coreDataManager))
{}

std::shared_ptr<platform::ObjectContext> KesLayoutStore::managedObjectContext() const
{
    // The context is asked for on every call rather than kept, so the store follows whatever the
    // manager currently has open.
    return m_coreDataManager ? m_coreDataManager->managedObjectContext() : nullptr;
}

// No value means that the fetch failed or no store is open, while an empty list means that it ran
// and found nothing.
std::optional<QList<KesLayoutStore::Item>> KesLayoutStore::fetch(const FetchRequest &request,
                                                                 KesErrorPtr *error) const
{
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (!context) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No store is open.")));
        return std::nullopt;
    }
    return context->fetchObjects<KesdLayoutItem>(request, error);
}

QList<KesLayoutStore::Item> KesLayoutStore::layoutItemsWithParent(const Item &parent) const
{
    // A null parent selects the root level, which is how rootLayoutItems() uses this method.
    FetchRequest request =
        requestWithPredicate(StorePredicate::equal(kParent, platform::ManagedObjectPtr(parent)) && isLive());
    // The identifier settles ties, so siblings with equal sort keys do not change places from one
    // fetch to the next.
    request.setSortDescriptors({SortDescriptor{kSortKey, true}, SortDescriptor{kIdentifier, true}});
    KesErrorPtr error;
    std::optional<QList<Item>> items = fetch(request, &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch layout items: %@"), error);
        return {};
    }
    return *items;
}

QList<KesLayoutStore::Item> KesLayoutStore::rootLayoutItems() const
{
    return layoutItemsWithParent(nullptr);
}

QList<KesLayoutStore::Item> KesLayoutStore::liveLayoutItems() const
{
    KesErrorPtr error;
    std::optional<QList<Item>> items = fetch(requestWithPredicate(isLive()), &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch live layout items: %@"), error);
        return {};
    }
    return *items;
}

QList<KesLayoutStore::Item> KesLayoutStore::reachableCanonicalActionLayoutItems() const
{
    KesErrorPtr error;
    std::optional<QList<Item>> items =
        fetch(requestWithPredicate(isLive() && isKind(KesLayoutItemKind::Action) &&
                                   StorePredicate::equal(kCanonical, true)),
              &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch canonical action layout items: %@"), error);
        return {};
    }
    return reachableItemsFromLiveItems(*items);
}

QList<KesLayoutStore::Item> KesLayoutStore::liveSeparatorLayoutItemsWithStorageToken() const
{
    KesErrorPtr error;
    // Separators are not filtered by their ancestors, so those inside trashed folders are
    // included, unlike the canonical actions above.
    std::optional<QList<Item>> items =
        fetch(requestWithPredicate(isLive() && isKind(KesLayoutItemKind::Separator) &&
                                   StorePredicate::isNotNil(kProviderIdentifier)),
              &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch separator layout items: %@"), error);
        return {};
    }
    return *items;
}

KesLayoutStore::Item KesLayoutStore::layoutItemWithIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty())
        return nullptr;
    // There is no live test here, so a trashed row can be the answer; callers that need a row in
    // use must check it themselves, for instance with layoutItemIsReachable().
    FetchRequest request = requestWithPredicate(StorePredicate::equal(kIdentifier, identifier));
    // Two, so that a duplicated identifier costs no more than a unique one but is not hidden by the limit.
    request.setFetchLimit(2);
    KesErrorPtr error;
    std::optional<QList<Item>> items = fetch(request, &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch layout item %@: %@"), identifier, error);
        return nullptr;
    }
    return items->isEmpty() ? nullptr : items->first();
}

quint64 KesLayoutStore::numberOfReachableActionLayoutItemsReferencingProviderIdentifier(
    const QString &identifier) const
{
    if (identifier.isEmpty())
        return 0;
    KesErrorPtr error;
    std::optional<QList<Item>> items =
        fetch(requestWithPredicate(isKind(KesLayoutItemKind::Action) &&
                                   StorePredicate::equal(kProviderIdentifier, identifier) && isLive()),
              &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch layout items for provider %@: %@"), identifier, error);
        return 0;
    }
    // Actions inside trashed folders are live by their own date and are dropped only here, so the
    // count cannot be taken from the fetch alone.
    return static_cast<quint64>(reachableItemsFromLiveItems(*items).size());
}

QStringList KesLayoutStore::actionIdentifiersTrashedBefore(const QDateTime &date) const
{
    KesErrorPtr error;
    // The comparison is strict, so a row trashed exactly at the date is left out. Only the
    // action's own date counts: one that is live inside a folder trashed long ago is not listed.
    std::optional<QList<Item>> items = fetch(requestWithPredicate(isKind(KesLayoutItemKind::Action) &&
                                                                  StorePredicate::isNotNil(kTrashedAt) &&
                                                                  StorePredicate::less(kTrashedAt, date)),
                                             &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch action items trashed before %@: %@"), date, error);
        return {};
    }
    QStringList identifiers;
    for (const Item &item : *items) {
        const QString identifier = item->identifier();
        if (!identifier.isEmpty())
            identifiers.append(identifier);
    }
    return identifiers;
}

// The rows must already be known to be live, as only their ancestors are tested here; a trashed
// row at the root level would pass.
QList<KesLayoutStore::Item> KesLayoutStore::reachableItemsFromLiveItems(const QList<Item> &items)
{
    QList<Item> reachable;
    for (const Item &item : items) {
        if (item && !nearestTrashedAncestorOfLayoutItem(item))
            reachable.append(item);
    }
    return reachable;
}

// The walk starts at the parent, so the item's own trash date has no influence. A result is not
// necessarily trashed: on a parent loop it can be a live row.
KesLayoutStore::Item KesLayoutStore::nearestTrashedAncestorOfLayoutItem(const Item &item)
{
    if (!item)
        return nullptr;
    // A synced store can hold a parent cycle; the ancestor met twice is answered so that the walk ends and
    // rows on the cycle count as unreachable.
    QSet<const KesdLayoutItem *> visited;
    // With A in B and B in A, both live, a walk from A visits B, then A, then meets B again and
    // returns it.
    for (Item ancestor = item->parent(); ancestor; ancestor = ancestor->parent()) {
        if (visited.contains(ancestor.get()))
            return ancestor;
        visited.insert(ancestor.get());
        if (ancestor->trashedAt().isValid())
            return ancestor;
    }
    return nullptr;
}

bool KesLayoutStore::layoutItemIsReachable(const Item &item)
{
    return item && !item->trashedAt().isValid() && !nearestTrashedAncestorOfLayoutItem(item);
}

bool KesLayoutStore::hasPersistedLayoutItems() const
{
    // Only live rows at the root level count, and a failed fetch also reads as false, so false
    // does not prove that the store is empty.
    return !rootLayoutItems().isEmpty();
}

// Answers null when no store is open, so the result must be checked before its fields are set.
KesLayoutStore::Item KesLayoutStore::insertLayoutItem() const
{
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    return context ? context->insert<KesdLayoutItem>() : nullptr;
}

// A failed save is not rolled back here; the caller decides whether to call rollback() or to keep
// the pending changes.
bool KesLayoutStore::save(KesErrorPtr *error) const
{
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (!context) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No store is open.")));
        return false;
    }
    return context->save(error);
}

void KesLayoutStore::rollback() const
{
    if (const std::shared_ptr<platform::ObjectContext> context = managedObjectContext())
        context->rollback();
}
