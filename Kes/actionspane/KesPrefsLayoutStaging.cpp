/*
 * Builds the in-between snapshots by weaving items of one snapshot into a copy of another. The
 * identifiers to add are grouped by the parent that will receive them, a builder copies each one
 * from its source snapshot, and a recursive merge puts the copies at the index they have there.
 * The input snapshots stay as they are: changed folders are rebuilt, other items are shared.
 */
#include "Kes/actionspane/KesPrefsLayoutStaging.h"

#include <algorithm>

namespace {

constexpr qint32 kFolder = 2;

} // namespace

qsizetype KesPrefsLayoutStaging::snapshotChildIndex(const KesLayoutSnapshot &snapshot,
                                                    const QString &identifier)
{
    const QString parent = snapshot.parentIdentifierForItemIdentifier(identifier);
    // An empty parent means the top level. The root items are also searched when the parent cannot
    // be looked up.
    const KesLayoutSnapshotItemPtr parentItem =
        parent.isEmpty() ? nullptr : snapshot.itemWithIdentifier(parent);
    const QList<KesLayoutSnapshotItemPtr> &siblings =
        parentItem ? parentItem->children() : snapshot.rootItems();
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i]->identifier() == identifier)
            return i;
    return -1;
}

KesLayoutSnapshotItemPtr
KesPrefsLayoutStaging::snapshotItemWithChildren(const KesLayoutSnapshotItem &item,
                                                QList<KesLayoutSnapshotItemPtr> children)
{
    return std::make_shared<const KesLayoutSnapshotItem>(
        item.identifier(), item.kind(), item.providerIdentifier(), item.providerContentDigest(),
        item.optionDigest(), item.rawName(), item.rawIcon(), item.colorKey(), item.displayName(),
        item.displayIcon(), item.presentationMode(), item.separatorStyle(), item.insertionPoint(),
        item.arePresentationCommandsEnabled(), item.isTemplateAvailable(), item.isEnabled(),
        std::move(children));
}

KesLayoutSnapshotItemPtr KesPrefsLayoutStaging::snapshotSubtreeLimitedTo(const QString &identifier,
                                                                         const KesLayoutSnapshot &snapshot,
                                                                         const QSet<QString> &identifiers)
{
    const KesLayoutSnapshotItemPtr item = snapshot.itemWithIdentifier(identifier);
    if (!item)
        return nullptr;
    // With the set {F, G} and a folder F holding G and an action x, the result is F holding only
    // G. Because x is not in the set, it is dropped along with anything below it.
    QList<KesLayoutSnapshotItemPtr> children;
    for (const KesLayoutSnapshotItemPtr &child : item->children())
        if (identifiers.contains(child->identifier()))
            if (KesLayoutSnapshotItemPtr limited =
                    snapshotSubtreeLimitedTo(child->identifier(), snapshot, identifiers))
                children.append(std::move(limited));
    return snapshotItemWithChildren(*item, std::move(children));
}

QHash<QString, QStringList> KesPrefsLayoutStaging::groupIdentifiersByParent(const QSet<QString> &identifiers,
                                                                            const KesLayoutSnapshot &snapshot)
{
    QHash<QString, QStringList> groups;
    for (const QString &identifier : identifiers) {
        const QString parent = snapshot.parentIdentifierForItemIdentifier(identifier);
        if (!parent.isEmpty() && identifiers.contains(parent))
            continue;
        groups[parent.isEmpty() ? QString(QLatin1String("")) : parent].append(identifier);
    }
    // The set has no order, but the merge inserts one item at a time and needs the lowest index
    // first. Putting b (1) and c (2) back into [a, d] gives [a, b, d], then [a, b, c, d]; starting
    // with c would end as [a, b, d, c].
    for (QStringList &group : groups)
        std::sort(group.begin(), group.end(), [&snapshot](const QString &a, const QString &b) {
            return snapshotChildIndex(snapshot, a) < snapshotChildIndex(snapshot, b);
        });
    return groups;
}

QList<KesLayoutSnapshotItemPtr>
KesPrefsLayoutStaging::mergeSnapshotItems(const QList<KesLayoutSnapshotItemPtr> &items,
                                          const QString &parentKey, const QHash<QString, QStringList> &groups,
                                          const Builder &builder, const KesLayoutSnapshot &indexSnapshot)
{
    QList<KesLayoutSnapshotItemPtr> merged;
    // Each surviving folder is merged under its own identifier as the key, so additions reach any
    // depth. Items that come from the builder are not merged again: they already carry their part
    // of the set.
    for (const KesLayoutSnapshotItemPtr &item : items)
        merged.append(
            item->kind() == kFolder
                ? snapshotItemWithChildren(*item, mergeSnapshotItems(item->children(), item->identifier(),
                                                                     groups, builder, indexSnapshot))
                : item);
    for (const QString &identifier : groups.value(parentKey)) {
        KesLayoutSnapshotItemPtr built = builder(identifier);
        if (!built)
            continue;
        // The index counts the siblings in the index snapshot, some of which may not be in this
        // list, so it can lie past the end.
        const qsizetype index = snapshotChildIndex(indexSnapshot, identifier);
        if (index < 0 || index > merged.size())
            merged.append(std::move(built));
        else
            merged.insert(index, std::move(built));
    }
    return merged;
}

std::pair<KesPrefsLayoutStaging::SnapshotPtr, KesPrefsLayoutStaging::SnapshotPtr>
KesPrefsLayoutStaging::intermediateSnapshots(const SnapshotPtr &shown, const SnapshotPtr &next,
                                             const KesLayoutSnapshotDiff &diff)
{
    const QString top = QLatin1String("");
    QSet<QString> folders;
    for (const QString &identifier : diff.insertedIdentifiers())
        if (const KesLayoutSnapshotItemPtr item = next->itemWithIdentifier(identifier);
            item && item->kind() == kFolder)
            folders.insert(identifier);
    // New folders are copied with only other new folders inside. Items that will move into them
    // are still at their old place in this step, and a full copy would show them twice.
    SnapshotPtr first = shown;
    if (!folders.isEmpty())
        first = std::make_shared<const KesLayoutSnapshot>(mergeSnapshotItems(
            shown->rootItems(), top, groupIdentifiersByParent(folders, *next),
            [&](const QString &identifier) { return snapshotSubtreeLimitedTo(identifier, *next, folders); },
            *next));
    const QSet<QString> &deleted = diff.deletedIdentifiers();
    // Deleted items come back at their old index, limited to other deleted items. One that
    // survived by moving out of a deleted folder is already in the new layout and must not return
    // inside that folder's copy.
    SnapshotPtr second = next;
    if (!deleted.isEmpty())
        second = std::make_shared<const KesLayoutSnapshot>(mergeSnapshotItems(
            next->rootItems(), top, groupIdentifiersByParent(deleted, *shown),
            [&](const QString &identifier) { return snapshotSubtreeLimitedTo(identifier, *shown, deleted); },
            *shown));
    return {first, second};
}
