#pragma once

// The one object through which the layout model reads and inserts layout rows, on the store manager's
// main context. Fetch failures never reach the caller: they are logged and answer empty. Main thread
// only.
//
// Terms every layout rule uses:
// - live: trashedAt is not set;
// - nearest trashed ancestor: walking up from the parent, the first trashed ancestor, or the first one
//   met twice (a parent cycle, which a synced store can hold after moves on two machines);
// - reachable: live and without a nearest trashed ancestor;
// - layout order: live rows by ascending sort key, then identifier.

#include "Kes/shell/core/KesCoreDataManager.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/foundation/KesError.h"
#include "Platform/store/ObjectContext.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class KesLayoutStore {
public:
    using Item = std::shared_ptr<KesdLayoutItem>;

    explicit KesLayoutStore(std::shared_ptr<KesCoreDataManager> coreDataManager);

    const std::shared_ptr<KesCoreDataManager> &coreDataManager() const { return m_coreDataManager; }
    /// The store manager's main context (opening the store on first use).
    std::shared_ptr<platform::ObjectContext> managedObjectContext() const;

    /// The live children of the folder (nullptr: the root), in layout order.
    QList<Item> layoutItemsWithParent(const Item &parent) const;
    QList<Item> rootLayoutItems() const;
    /// Every live row, in no order.
    QList<Item> liveLayoutItems() const;
    /// Canonical actions that are reachable, in fetch order.
    QList<Item> reachableCanonicalActionLayoutItems() const;
    /// Live separators that carry flag words, in no order.
    QList<Item> liveSeparatorLayoutItemsWithStorageToken() const;
    /// The row with the identifier, trashed or not; null for an empty identifier or none.
    Item layoutItemWithIdentifier(const QString &identifier) const;
    /// Reachable actions of the provider, disabled and non-canonical ones included.
    quint64 numberOfReachableActionLayoutItemsReferencingProviderIdentifier(const QString &identifier) const;
    /// The non-empty identifiers of actions trashed strictly before the date.
    QStringList actionIdentifiersTrashedBefore(const QDateTime &date) const;

    /// The rows without a nearest trashed ancestor, in input order (the input holds live rows).
    static QList<Item> reachableItemsFromLiveItems(const QList<Item> &items);
    static Item nearestTrashedAncestorOfLayoutItem(const Item &item);
    static bool layoutItemIsReachable(const Item &item);

    /// Whether the root holds a live row (a store of only trashed rows counts as empty).
    bool hasPersistedLayoutItems() const;
    /// A new, empty "LayoutItem" row in the context; the caller fills it.
    Item insertLayoutItem() const;
    /// Saves the context; the store's error on failure (the caller decides on a rollback).
    bool save(KesErrorPtr *error = nullptr) const;
    /// Discards every unsaved change.
    void rollback() const;

private:
    std::optional<QList<Item>> fetch(const platform::FetchRequest &request, KesErrorPtr *error) const;

    std::shared_ptr<KesCoreDataManager> m_coreDataManager;
};
