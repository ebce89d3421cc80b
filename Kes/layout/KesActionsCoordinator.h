#pragma once

// The join of the layout with the action providers. So far it holds where rows go: sort keys when a row
// is placed among its siblings, and the place of a newly installed action (just above or below the one
// separator the user marked, else the end of the root). Main thread only.

#include "Kes/layout/KesLayoutStore.h"
#include "Platform/store/DecimalNumber.h"

#include <QList>
#include <QSet>
#include <QString>

#include <limits>
#include <memory>

class KesActionsCoordinator {
public:
    using Item = KesLayoutStore::Item;
    /// The index that means "after the last child".
    static constexpr quint64 kEndIndex = std::numeric_limits<quint64>::max();

    explicit KesActionsCoordinator(std::shared_ptr<KesLayoutStore> layoutStore);

    const std::shared_ptr<KesLayoutStore> &layoutStore() const { return m_layoutStore; }

    /// Places the row at the index (clamped) among the siblings (in layout order; the row is taken out
    /// first when it is there): a key between the neighbours when one fits, and nothing else changes;
    /// else the row is inserted into the list at the index and the whole list renumbered.
    static void assignSortKeyForLayoutItem(const Item &item, QList<Item> &siblings, quint64 index);
    /// The key for that position among siblings that do not hold the row; null when none fits (a
    /// neighbour without a usable key, or no gap above 0.000001).
    static platform::DecimalNumber sparseSortKeyForInsertionAtIndex(quint64 index,
                                                                    const QList<Item> &siblings);
    /// 1000, 2000, 3000, … in list order.
    static void rerankLayoutItems(const QList<Item> &items);

    /// The reachable separator that holds the new-action insertion point; the first in depth-first
    /// layout order when several do; null when none.
    Item insertionPointSeparator() const;
    /// The first row of the set met in a depth-first walk of the live tree below the folder (nullptr:
    /// the root); null when none.
    Item firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers) const;
    /// Where a new action goes: the parent's identifier (null: the root) and the child index (kEndIndex:
    /// the end).
    void getNewActionInsertionParentIdentifier(QString *parentIdentifier, quint64 *childIndex) const;

private:
    Item firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers,
                                 QSet<const KesdLayoutItem *> &visited) const;

    std::shared_ptr<KesLayoutStore> m_layoutStore;
};
