#pragma once

// The visible rows of one layout snapshot as row models, with look-up tables by layout item identifier.
// Rows keep their object identity across snapshots, because the outline names its rows by object: the
// pane's tree is brought forward in place from each newer snapshot and reports the structural changes as
// deltas in the order the outline applies them. Actions whose provider is not installed, or that name no
// provider, never become rows. Main thread.

#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/actionspane/KesPrefsLayoutTreeDelta.h"
#include "Kes/layout/KesLayoutSnapshot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class KesPrefsActionProviderSource;

class KesPrefsLayoutTree {
public:
    KesPrefsLayoutTree(const KesLayoutSnapshot &snapshot,
                       std::weak_ptr<KesPrefsActionProviderSource> services);

    /// The row model of one snapshot item; null when the item is not shown.
    KesPrefsItemInfoPtr itemForSnapshotItem(const KesLayoutSnapshotItemPtr &item) const;

    const QList<KesPrefsItemInfoPtr> &rootItems() const { return m_rootItems; }
    /// Every row, each before its children, siblings in layout order.
    const QList<KesPrefsItemInfoPtr> &allItems() const { return m_allItems; }
    /// An entry, empty or not, for every row.
    const QHash<QString, QList<KesPrefsItemInfoPtr>> &childrenByIdentifier() const
    {
        return m_childrenByIdentifier;
    }
    const QHash<QString, KesPrefsItemInfoPtr> &itemsByIdentifier() const { return m_itemsByIdentifier; }
    /// "" for top-level rows.
    const QHash<QString, QString> &parentIdentifiersByIdentifier() const
    {
        return m_parentIdentifiersByIdentifier;
    }
    /// A row's index among its parent's visible children.
    const QHash<QString, qint64> &indexesByIdentifier() const { return m_indexesByIdentifier; }

    /// Null for an empty or unknown identifier.
    KesPrefsItemInfoPtr itemWithLayoutItemIdentifier(const QString &identifier) const;
    /// Empty for a row the tree does not know.
    QList<KesPrefsItemInfoPtr> childrenForItem(const KesPrefsItemInfoPtr &item) const;
    /// "" for a top-level row, null for an unknown identifier.
    QString parentIdentifierForItemIdentifier(const QString &identifier) const;
    /// Null for the top level (a null, empty identifier).
    KesPrefsItemInfoPtr parentItemForParentIdentifier(const QString &identifier) const;
    /// 0 for an unknown identifier.
    qint64 indexForItemIdentifier(const QString &identifier) const;

    /// Takes over the other tree's content: rows this tree already has are updated in place and kept, the
    /// others are the other tree's objects; rows only this tree had are dropped.
    void applyUpdatedTreePreservingItemIdentity(const KesPrefsLayoutTree &updated);

    /// Brings the tree to the snapshot; the deltas, deletions first, then moves, then insertions, that take
    /// the outline from the old rows to the new. The rows themselves decide, not the snapshot difference,
    /// since a hidden action can become a row (or stop being one) without being inserted or deleted.
    QList<KesPrefsLayoutTreeDelta> reconcileToSnapshot(const KesLayoutSnapshot &snapshot);

    /// Single-row forms for an edit that touched one known row; none when there is nothing to do.
    std::optional<KesPrefsLayoutTreeDelta>
    reconcileInsertionOfItemWithIdentifier(const QString &identifier, const KesLayoutSnapshot &snapshot);
    std::optional<KesPrefsLayoutTreeDelta>
    reconcileDeletionOfItemWithIdentifier(const QString &identifier, const KesLayoutSnapshot &snapshot);
    /// A row that stays where it was is only updated in place.
    std::optional<KesPrefsLayoutTreeDelta>
    reconcileMoveOfItemWithIdentifier(const QString &identifier, const KesLayoutSnapshot &snapshot);

    /// Whether the rows hold an action or a folder at any depth.
    bool itemsContainActionOrFolder(const QList<KesPrefsItemInfoPtr> &items) const;

private:
    void build(const KesLayoutSnapshot &snapshot);
    QList<KesPrefsItemInfoPtr> visibleItemsForSnapshotItems(const QList<KesLayoutSnapshotItemPtr> &items,
                                                            const QString &parentIdentifier);
    void updateFolderDeleteEligibilityForItems(const QList<KesPrefsItemInfoPtr> &items);
    QList<KesPrefsItemInfoPtr>
    itemsMatchingUpdatedItems(const QList<KesPrefsItemInfoPtr> &items,
                              const QHash<QString, KesPrefsItemInfoPtr> &chosen) const;

    std::weak_ptr<KesPrefsActionProviderSource> m_services;
    QList<KesPrefsItemInfoPtr> m_rootItems;
    QList<KesPrefsItemInfoPtr> m_allItems;
    QHash<QString, QList<KesPrefsItemInfoPtr>> m_childrenByIdentifier;
    QHash<QString, KesPrefsItemInfoPtr> m_itemsByIdentifier;
    QHash<QString, QString> m_parentIdentifiersByIdentifier;
    QHash<QString, qint64> m_indexesByIdentifier;
};
