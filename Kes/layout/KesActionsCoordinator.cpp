#include "Kes/layout/KesActionsCoordinator.h"

#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/layout/KesSeparatorFlags.h"
#include "Kes/layout/KesSortKey.h"

#include <algorithm>

using platform::DecimalNumber;

KesActionsCoordinator::KesActionsCoordinator(std::shared_ptr<KesLayoutStore> layoutStore)
    : m_layoutStore(std::move(layoutStore))
{}

void KesActionsCoordinator::assignSortKeyForLayoutItem(const Item &item, QList<Item> &siblings, quint64 index)
{
    if (!item)
        return;
    siblings.removeAll(item);
    const qsizetype at =
        static_cast<qsizetype>(std::min<quint64>(index, static_cast<quint64>(siblings.size())));
    const DecimalNumber key = sparseSortKeyForInsertionAtIndex(static_cast<quint64>(at), siblings);
    if (KesSortKeyIsUsable(key)) {
        item->setSortKey(key);
        return;
    }
    siblings.insert(at, item);
    rerankLayoutItems(siblings);
}

DecimalNumber KesActionsCoordinator::sparseSortKeyForInsertionAtIndex(quint64 index,
                                                                      const QList<Item> &siblings)
{
    const qsizetype at =
        static_cast<qsizetype>(std::min<quint64>(index, static_cast<quint64>(siblings.size())));
    const Item previous = at > 0 ? siblings.at(at - 1) : nullptr;
    const Item next = at < siblings.size() ? siblings.at(at) : nullptr;
    const DecimalNumber previousKey = previous ? previous->sortKey() : DecimalNumber();
    const DecimalNumber nextKey = next ? next->sortKey() : DecimalNumber();
    if ((previous && !KesSortKeyIsUsable(previousKey)) || (next && !KesSortKeyIsUsable(nextKey)))
        return DecimalNumber();
    const DecimalNumber gap = KesSortKeyMinimumGap();
    if (previous && next) {
        if (nextKey - previousKey > gap)
            return (previousKey + nextKey).halved();
        return DecimalNumber();
    }
    if (previous)
        return previousKey + DecimalNumber::fromInteger(KesSortKeyStep);
    if (next)
        return nextKey > gap ? nextKey.halved() : DecimalNumber();
    return DecimalNumber::fromInteger(KesSortKeyStep);
}

void KesActionsCoordinator::rerankLayoutItems(const QList<Item> &items)
{
    qint64 rank = 0;
    for (const Item &item : items) {
        rank += KesSortKeyStep;
        if (item)
            item->setSortKey(DecimalNumber::fromInteger(rank));
    }
}

KesActionsCoordinator::Item KesActionsCoordinator::insertionPointSeparator() const
{
    QList<Item> flagged;
    for (const Item &separator : m_layoutStore->liveSeparatorLayoutItemsWithStorageToken()) {
        if (KesInsertionPointFromFlags(separator->providerIdentifier()) != KesInsertionPoint::None &&
            KesLayoutStore::layoutItemIsReachable(separator))
            flagged.append(separator);
    }
    if (flagged.isEmpty())
        return nullptr;
    if (flagged.size() == 1)
        return flagged.first();
    QSet<QString> identifiers;
    for (const Item &separator : flagged)
        identifiers.insert(separator->identifier());
    return firstLayoutItemInParent(nullptr, identifiers);
}

KesActionsCoordinator::Item
KesActionsCoordinator::firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers) const
{
    QSet<const KesdLayoutItem *> visited;
    return firstLayoutItemInParent(parent, identifiers, visited);
}

KesActionsCoordinator::Item
KesActionsCoordinator::firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers,
                                               QSet<const KesdLayoutItem *> &visited) const
{
    // The walk starts at the root, so a parent cycle cannot be entered; the visited set still keeps a
    // folder from being searched twice whatever the store holds.
    if (parent) {
        if (visited.contains(parent.get()))
            return nullptr;
        visited.insert(parent.get());
    }
    for (const Item &child : m_layoutStore->layoutItemsWithParent(parent)) {
        if (identifiers.contains(child->identifier()))
            return child;
        if (child->kind() == KesLayoutItemKindValue(KesLayoutItemKind::Folder)) {
            if (Item found = firstLayoutItemInParent(child, identifiers, visited))
                return found;
        }
    }
    return nullptr;
}

void KesActionsCoordinator::getNewActionInsertionParentIdentifier(QString *parentIdentifier,
                                                                  quint64 *childIndex) const
{
    QString parentId;
    quint64 index = kEndIndex;
    if (const Item separator = insertionPointSeparator()) {
        const Item parent = separator->parent();
        const QList<Item> siblings = m_layoutStore->layoutItemsWithParent(parent);
        const qsizetype at = siblings.indexOf(separator);
        if (at >= 0) {
            parentId = parent ? parent->identifier() : QString();
            const KesInsertionPoint point = KesInsertionPointFromFlags(separator->providerIdentifier());
            index = static_cast<quint64>(at) + (point == KesInsertionPoint::Below ? 1 : 0);
        }
    }
    if (parentIdentifier)
        *parentIdentifier = parentId;
    if (childIndex)
        *childIndex = index;
}
