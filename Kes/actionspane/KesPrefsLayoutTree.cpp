/*
 * Turns a layout snapshot into row objects plus tables keyed by identifier, and works out how the
 * outline gets from the old rows to the new. A newer snapshot is first built as a separate tree,
 * whose content is then taken over while rows already known keep their objects. The full reconcile
 * compares the identifiers from before and after and plays the changes on a model of the outline,
 * so each delta's index fits the moment it is applied. The single-row forms skip that comparison
 * and read the one row's place from the two trees. The tables describe the same set of rows and
 * have to change together.
 */
#include "Kes/actionspane/KesPrefsLayoutTree.h"

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/actionspane/KesPrefsActionProviderSource.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/prefs/KesLocalizedStrings.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr qint32 kAction = KesLayoutItemKindValue(KesLayoutItemKind::Action);
constexpr qint32 kFolder = KesLayoutItemKindValue(KesLayoutItemKind::Folder);
constexpr qint32 kSeparator = KesLayoutItemKindValue(KesLayoutItemKind::Separator);

// The rows of a tree as identifiers only, which the reconcile walks while the row objects change.
struct Shape {
    QHash<QString, QStringList> children; // "" is the top level
    QHash<QString, QString> parents;
    QStringList preorder;
};

// Copies identifiers out of the tree, so the result still describes the old rows after the tree
// has been brought forward. A row has an entry in parents even at the top level, which makes a
// look-up there the test for whether the row existed.
Shape shapeOf(const KesPrefsLayoutTree &tree)
{
    Shape shape;
    for (const KesPrefsItemInfoPtr &item : tree.rootItems())
        shape.children[QString()].append(item->layoutItemIdentifier());
    for (const KesPrefsItemInfoPtr &item : tree.allItems()) {
        const QString identifier = item->layoutItemIdentifier();
        shape.preorder.append(identifier);
        shape.parents.insert(identifier, tree.parentIdentifierForItemIdentifier(identifier));
        // The look-up adds an entry even for a row without children; the reconcile relies on that
        // when it holds references into this table.
        QStringList &children = shape.children[identifier];
        for (const KesPrefsItemInfoPtr &child : tree.childrenForItem(item))
            children.append(child->layoutItemIdentifier());
    }
    return shape;
}

// The walk starts at the parent, so a row that is itself in the set does not count. It ends at the
// empty parent of a top-level row.
bool hasAncestorIn(const Shape &shape, const QString &identifier, const QSet<QString> &set)
{
    for (QString parent = shape.parents.value(identifier); !parent.isEmpty();
         parent = shape.parents.value(parent))
        if (set.contains(parent))
            return true;
    return false;
}

} // namespace

KesPrefsLayoutTree::KesPrefsLayoutTree(const KesLayoutSnapshot &snapshot,
                                       std::weak_ptr<KesPrefsActionProviderSource> services)
    : m_services(std::move(services))
{
    build(snapshot);
}

KesPrefsItemInfoPtr KesPrefsLayoutTree::itemForSnapshotItem(const KesLayoutSnapshotItemPtr &item) const
{
    if (!item)
        return nullptr;
    const bool isAction = item->kind() == kAction;
    // Only actions are held back here. Folders and separators become rows whether or not they have
    // a provider.
    if (isAction && (item->providerIdentifier().isEmpty() || !item->isTemplateAvailable()))
        return nullptr;
    // The provider stays null when the item names none, the source has gone or the source returns
    // none. The row is still made then, with an empty provider name, no provider icon, and neither
    // several instances nor configuration offered.
    std::shared_ptr<const KesActionProvider> provider;
    if (!item->providerIdentifier().isEmpty())
        if (const auto services = m_services.lock())
            provider = services->prefsActionProviderWithIdentifier(item->providerIdentifier());

    QString displayName = item->displayName();
    if (item->kind() == kSeparator && displayName.isEmpty())
        displayName = KesLocalizedStrings::text(
            item->separatorStyle() == 1 ? QStringLiteral("Page Break") : QStringLiteral("Section Break"));
    const KesProviderProvenance provenance =
        KesProviderProvenance::provenanceForProvider(provider, item->providerIdentifier());
    auto info = std::make_shared<KesPrefsItemInfo>(
        item->identifier(), item->kind(), item->providerIdentifier(),
        provider ? provider->localizedName() : QStringLiteral(""),
        displayName.isNull() ? QStringLiteral("") : displayName, item->rawName(),
        provider ? provider->icon() : nullptr, item->displayIcon(), item->rawIcon(), item->colorKey(),
        &provenance, item->presentationMode(), item->arePresentationCommandsEnabled(),
        isAction && provider && provider->offersMultipleInstances(),
        isAction && provider && provider->isConfigurable(), item->isEnabled(), true, true);
    info->setSeparatorStyle(item->separatorStyle());
    info->setInsertionPoint(item->insertionPoint());
    // Casting a null provider gives null, so the flag is false for a row without one.
    info->setProviderHasViewableSource(bool(std::dynamic_pointer_cast<const KesExtension>(provider)));
    return info;
}

void KesPrefsLayoutTree::build(const KesLayoutSnapshot &snapshot)
{
    m_rootItems = visibleItemsForSnapshotItems(snapshot.rootItems(), QStringLiteral(""));
    // Needs the finished children table, so it runs after all rows are in place.
    updateFolderDeleteEligibilityForItems(m_rootItems);
}

QList<KesPrefsItemInfoPtr>
KesPrefsLayoutTree::visibleItemsForSnapshotItems(const QList<KesLayoutSnapshotItemPtr> &items,
                                                 const QString &parentIdentifier)
{
    QList<KesPrefsItemInfoPtr> visible;
    for (const KesLayoutSnapshotItemPtr &snapshotItem : items) {
        // An unnamed item cannot be looked up, moved or deleted: the snapshot leaves it out too. A second
        // row of one identifier would make the tables name two rows at once, so only the first is shown.
        if (!snapshotItem || snapshotItem->identifier().isEmpty() ||
            m_itemsByIdentifier.contains(snapshotItem->identifier()))
            continue;
        KesPrefsItemInfoPtr item = itemForSnapshotItem(snapshotItem);
        if (!item)
            continue;
        const QString identifier = item->layoutItemIdentifier();
        // The row is entered before its children are visited. That puts it ahead of them in the
        // list of all rows, and an item below it that repeats its identifier is skipped as a
        // duplicate.
        m_itemsByIdentifier.insert(identifier, item);
        m_parentIdentifiersByIdentifier.insert(identifier, parentIdentifier);
        // Counts only the rows kept so far: after a hidden action, a folder and a separator get 0
        // and 1, not 1 and 2.
        m_indexesByIdentifier.insert(identifier, visible.size());
        m_allItems.append(item);
        m_childrenByIdentifier.insert(identifier,
                                      visibleItemsForSnapshotItems(snapshotItem->children(), identifier));
        visible.append(item);
    }
    return visible;
}

void KesPrefsLayoutTree::updateFolderDeleteEligibilityForItems(const QList<KesPrefsItemInfoPtr> &items)
{
    for (const KesPrefsItemInfoPtr &item : items) {
        const QList<KesPrefsItemInfoPtr> children = childrenForItem(item);
        // A folder goes to the trash only when nothing in it would go with it unseen.
        if (item->kind() == kFolder)
            item->setDeletable(!itemsContainActionOrFolder(children));
        updateFolderDeleteEligibilityForItems(children);
    }
}

bool KesPrefsLayoutTree::itemsContainActionOrFolder(const QList<KesPrefsItemInfoPtr> &items) const
{
    for (const KesPrefsItemInfoPtr &item : items)
        if (item->kind() == kAction || item->kind() == kFolder)
            return true;
    // Reached only when this level has neither kind, so the descent goes through rows such as
    // separators.
    for (const KesPrefsItemInfoPtr &item : items)
        if (itemsContainActionOrFolder(childrenForItem(item)))
            return true;
    return false;
}

KesPrefsItemInfoPtr KesPrefsLayoutTree::itemWithLayoutItemIdentifier(const QString &identifier) const
{
    return identifier.isEmpty() ? nullptr : m_itemsByIdentifier.value(identifier);
}

QList<KesPrefsItemInfoPtr> KesPrefsLayoutTree::childrenForItem(const KesPrefsItemInfoPtr &item) const
{
    if (!item || item->layoutItemIdentifier().isEmpty())
        return {};
    return m_childrenByIdentifier.value(item->layoutItemIdentifier());
}

QString KesPrefsLayoutTree::parentIdentifierForItemIdentifier(const QString &identifier) const
{
    return m_parentIdentifiersByIdentifier.value(identifier);
}

KesPrefsItemInfoPtr KesPrefsLayoutTree::parentItemForParentIdentifier(const QString &identifier) const
{
    return itemWithLayoutItemIdentifier(identifier);
}

qint64 KesPrefsLayoutTree::indexForItemIdentifier(const QString &identifier) const
{
    // 0 is also the index of a first child, so a caller has to know that the row exists before
    // relying on it.
    return m_indexesByIdentifier.value(identifier, 0);
}

// Keeps the order of the given rows and swaps each for the object chosen under its identifier. A
// row without a chosen object is left out.
QList<KesPrefsItemInfoPtr>
KesPrefsLayoutTree::itemsMatchingUpdatedItems(const QList<KesPrefsItemInfoPtr> &items,
                                              const QHash<QString, KesPrefsItemInfoPtr> &chosen) const
{
    QList<KesPrefsItemInfoPtr> matching;
    for (const KesPrefsItemInfoPtr &item : items)
        if (const KesPrefsItemInfoPtr found = chosen.value(item->layoutItemIdentifier()))
            matching.append(found);
    return matching;
}

void KesPrefsLayoutTree::applyUpdatedTreePreservingItemIdentity(const KesPrefsLayoutTree &updated)
{
    // Without this, clearing the children table below would also empty the one being read from.
    if (&updated == this)
        return;
    // Picks one object per identifier. If this tree has A and B and the other has its own A and C,
    // this tree's A is updated and kept, C is taken over, and B drops out because the other tree
    // lacks it.
    QHash<QString, KesPrefsItemInfoPtr> chosen;
    for (const KesPrefsItemInfoPtr &item : updated.m_allItems) {
        const QString identifier = item->layoutItemIdentifier();
        KesPrefsItemInfoPtr kept = m_itemsByIdentifier.value(identifier);
        if (kept)
            kept->updateWithItemInfo(*item);
        chosen.insert(identifier, kept ? kept : item);
    }
    // The other tree's lists hold its own objects, so each goes through the chosen ones; copied
    // directly, they would bring in second objects for rows the outline already names.
    m_rootItems = itemsMatchingUpdatedItems(updated.m_rootItems, chosen);
    m_allItems = itemsMatchingUpdatedItems(updated.m_allItems, chosen);
    m_childrenByIdentifier.clear();
    for (auto it = updated.m_childrenByIdentifier.cbegin(); it != updated.m_childrenByIdentifier.cend(); ++it)
        m_childrenByIdentifier.insert(it.key(), itemsMatchingUpdatedItems(it.value(), chosen));
    // Replaced only now, since the loop above looks up the old rows in it. The two tables after it
    // hold no row objects and can be copied as they are.
    m_itemsByIdentifier = chosen;
    m_parentIdentifiersByIdentifier = updated.m_parentIdentifiersByIdentifier;
    m_indexesByIdentifier = updated.m_indexesByIdentifier;
}

QList<KesPrefsLayoutTreeDelta> KesPrefsLayoutTree::reconcileToSnapshot(const KesLayoutSnapshot &snapshot)
{
    using Delta = KesPrefsLayoutTreeDelta;
    // Taken before the tree changes. The old table of rows also keeps deleted rows alive, so that
    // their deltas can still name them.
    const Shape old = shapeOf(*this);
    const QHash<QString, KesPrefsItemInfoPtr> oldItems = m_itemsByIdentifier;
    const QHash<QString, qint64> oldIndexes = m_indexesByIdentifier;
    applyUpdatedTreePreservingItemIdentity(KesPrefsLayoutTree(snapshot, m_services));
    const Shape now = shapeOf(*this);

    // Which rows leave the outline and which enter it. A row that survives inside a deleted folder goes
    // out with the folder, so it has to come back as an insert; a row that lands inside an inserted
    // folder comes in with the folder, so it has to go out first. Either can cause the other further
    // down, hence the loop until nothing changes.
    QSet<QString> removed;
    for (const QString &identifier : old.preorder)
        if (!now.parents.contains(identifier))
            removed.insert(identifier);
    QSet<QString> inserted;
    QSet<QString> covered; // below an inserted row, so it comes with it
    // Example: P holds c at the top level; afterwards a new folder G holds P, and c is at the top
    // level. The first round inserts G, which covers P, so P must go out. The second finds c under
    // the removed P and inserts it too. The third is not needed, as P is already removed. The
    // result is delete P, insert G, insert c. Removed only grows and holds old rows only, so the
    // loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        inserted.clear();
        for (const QString &identifier : now.preorder)
            if (!old.parents.contains(identifier) ||
                (!removed.contains(identifier) && hasAncestorIn(old, identifier, removed)))
                inserted.insert(identifier);
        covered.clear();
        for (const QString &identifier : now.preorder)
            if (hasAncestorIn(now, identifier, inserted))
                covered.insert(identifier);
        for (const QString &identifier : std::as_const(covered))
            if (old.parents.contains(identifier) && !removed.contains(identifier) &&
                !hasAncestorIn(old, identifier, removed)) {
                removed.insert(identifier);
                changed = true;
            }
    }

    // What the outline shows while the deltas are played, by identifier.
    QHash<QString, QStringList> shown = old.children;
    QHash<QString, QString> shownParents = old.parents;
    auto rowOf = [&](const QString &identifier) -> KesPrefsItemInfoPtr {
        // A delta names the top level as a null row.
        if (identifier.isEmpty())
            return nullptr;
        const KesPrefsItemInfoPtr item = m_itemsByIdentifier.value(identifier);
        return item ? item : oldItems.value(identifier);
    };

    QList<Delta> deletions;
    QStringList deletedRoots;
    for (const QString &identifier : old.preorder)
        if (removed.contains(identifier) && !hasAncestorIn(old, identifier, removed))
            deletedRoots.append(identifier);
    std::stable_sort(deletedRoots.begin(), deletedRoots.end(), [&](const QString &a, const QString &b) {
        return oldIndexes.value(a) < oldIndexes.value(b);
    });
    for (const QString &identifier : std::as_const(deletedRoots)) {
        const QString parent = shownParents.value(identifier);
        QStringList &siblings = shown[parent];
        // The position is read from the list as earlier deletions left it: removing b and c from
        // [a, b, c, d] gives 1 and 1, not 1 and 2.
        const qsizetype position = siblings.indexOf(identifier);
        if (position < 0)
            continue;
        deletions.append(Delta(Delta::Kind::Delete, oldItems.value(identifier), rowOf(parent), nullptr,
                               position, Delta::kNotFound));
        siblings.removeAt(position);
    }

    // Walking the new rows in order, each row goes right after its previous new sibling. Rows still to
    // leave for another parent may sit between them: they go later, so a row with only those between it
    // and its previous sibling is in place already and needs no move.
    QList<Delta> moves;
    QSet<QString> processed;
    QHash<QString, QString> previousSibling;
    for (const QString &identifier : now.preorder) {
        // Inserted rows are not in the outline yet and covered ones arrive inside them, so neither
        // serves as a previous sibling here.
        if (inserted.contains(identifier) || covered.contains(identifier))
            continue;
        const QString parent = now.parents.value(identifier);
        const QString previous = previousSibling.value(parent);
        previousSibling.insert(parent, identifier);
        processed.insert(identifier);
        QStringList &destination = shown[parent];
        // Null means that no sibling has been handled yet, so the row belongs at the front.
        const qsizetype after = previous.isNull() ? -1 : destination.indexOf(previous);
        const QString from = shownParents.value(identifier);
        // This look-up must not add an entry, as that could rehash the table and leave the
        // destination reference dangling. It finds one because each old parent, the top level
        // included, was given an entry in the old shape.
        QStringList &source = shown[from];
        const qsizetype position = source.indexOf(identifier);
        if (position < 0)
            continue;
        // Going from [a, b, c] to [c, a, b], c has a and b before it, which stay under the same
        // parent, so it moves from 2 to 0; a and b then follow their previous siblings and need no
        // move. In a folder [x, a] that x is about to leave, a counts as in place and only x
        // moves.
        if (from == parent && position > after) {
            bool inPlace = true;
            for (qsizetype i = after + 1; i < position && inPlace; ++i)
                inPlace = !processed.contains(destination[i]) && now.parents.value(destination[i]) != parent;
            if (inPlace)
                continue;
        }
        // Taken out first, so that the target index counts the list without the row. The previous
        // sibling is looked up again because the removal may have shifted it within the same list.
        source.removeAt(position);
        const qsizetype target = previous.isNull() ? 0 : destination.indexOf(previous) + 1;
        moves.append(
            Delta(Delta::Kind::Move, rowOf(identifier), rowOf(from), rowOf(parent), position, target));
        destination.insert(target, identifier);
        shownParents.insert(identifier, parent);
    }

    QList<Delta> insertions;
    for (const QString &identifier : now.preorder) {
        if (!inserted.contains(identifier) || covered.contains(identifier))
            continue;
        const QString parent = now.parents.value(identifier);
        // The final index can be used directly: surviving siblings are in their new order by now,
        // and new ones are added from the front. With [a] shown and [n, a, m] wanted, n goes in at
        // 0 and m at 2.
        const qint64 index = indexForItemIdentifier(identifier);
        insertions.append(
            Delta(Delta::Kind::Insert, rowOf(identifier), nullptr, rowOf(parent), Delta::kNotFound, index));
        QStringList &destination = shown[parent];
        destination.insert(std::min<qsizetype>(index, destination.size()), identifier);
    }
    // The order matters, since move indexes assume that the deletions are done and insertion
    // indexes assume both.
    return deletions + moves + insertions;
}

std::optional<KesPrefsLayoutTreeDelta>
KesPrefsLayoutTree::reconcileInsertionOfItemWithIdentifier(const QString &identifier,
                                                           const KesLayoutSnapshot &snapshot)
{
    // The whole snapshot is taken over below but a single delta is returned, so the outline
    // matches only if no other row came, went or moved.
    const KesPrefsLayoutTree updated(snapshot, m_services);
    if (itemWithLayoutItemIdentifier(identifier) || !updated.itemWithLayoutItemIdentifier(identifier))
        return std::nullopt;
    const QString parent = updated.parentIdentifierForItemIdentifier(identifier);
    const qint64 index = updated.indexForItemIdentifier(identifier);
    // Applied before the delta is made: only then does this tree hold the new row, and the parent
    // found is the object that stays in use.
    applyUpdatedTreePreservingItemIdentity(updated);
    return KesPrefsLayoutTreeDelta(
        KesPrefsLayoutTreeDelta::Kind::Insert, itemWithLayoutItemIdentifier(identifier), nullptr,
        parentItemForParentIdentifier(parent), KesPrefsLayoutTreeDelta::kNotFound, index);
}

std::optional<KesPrefsLayoutTreeDelta>
KesPrefsLayoutTree::reconcileDeletionOfItemWithIdentifier(const QString &identifier,
                                                          const KesLayoutSnapshot &snapshot)
{
    const KesPrefsLayoutTree updated(snapshot, m_services);
    const KesPrefsItemInfoPtr item = itemWithLayoutItemIdentifier(identifier);
    if (!item || updated.itemWithLayoutItemIdentifier(identifier))
        return std::nullopt;
    // Parent and index are read before the tree is brought forward, because its tables forget the
    // deleted row. The local pointer keeps that row alive for the delta.
    const KesPrefsItemInfoPtr parent =
        parentItemForParentIdentifier(parentIdentifierForItemIdentifier(identifier));
    const qint64 index = indexForItemIdentifier(identifier);
    applyUpdatedTreePreservingItemIdentity(updated);
    return KesPrefsLayoutTreeDelta(KesPrefsLayoutTreeDelta::Kind::Delete, item, parent, nullptr, index,
                                   KesPrefsLayoutTreeDelta::kNotFound);
}

std::optional<KesPrefsLayoutTreeDelta>
KesPrefsLayoutTree::reconcileMoveOfItemWithIdentifier(const QString &identifier,
                                                      const KesLayoutSnapshot &snapshot)
{
    const KesPrefsLayoutTree updated(snapshot, m_services);
    const KesPrefsItemInfoPtr item = itemWithLayoutItemIdentifier(identifier);
    const KesPrefsItemInfoPtr newItem = updated.itemWithLayoutItemIdentifier(identifier);
    if (!item || !newItem)
        return std::nullopt;
    const QString oldParent = parentIdentifierForItemIdentifier(identifier);
    const QString newParent = updated.parentIdentifierForItemIdentifier(identifier);
    const qint64 oldIndex = indexForItemIdentifier(identifier);
    const qint64 newIndex = updated.indexForItemIdentifier(identifier);
    // Only this row's content is refreshed here; the rest of the snapshot is not taken over.
    if (oldParent == newParent && oldIndex == newIndex) {
        item->updateWithItemInfo(*newItem);
        return std::nullopt;
    }
    // The old parent is looked up before the change and the new one after it, as either may be a
    // row in just one of the two trees.
    const KesPrefsItemInfoPtr oldParentItem = parentItemForParentIdentifier(oldParent);
    applyUpdatedTreePreservingItemIdentity(updated);
    // The new index counts the row's final siblings, which is its place once it has been taken
    // out: moving a to the end of [a, b, c] gives 0 and 2.
    return KesPrefsLayoutTreeDelta(KesPrefsLayoutTreeDelta::Kind::Move, item, oldParentItem,
                                   parentItemForParentIdentifier(newParent), oldIndex, newIndex);
}
