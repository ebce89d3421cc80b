/*
 * Compares two snapshots by identifier and sorts what it finds into inserted, deleted, moved and
 * content-changed sets. Both trees are first flattened into an Index; membership and parent
 * comparisons then give the inserts, the deletes and the changes of folder, and a longest common
 * subsequence over the children that stayed in a folder picks out those that changed their
 * relative order. The content comparison is a separate step over items present on both sides,
 * shared with the function that answers content changes alone, which flattens the trees in its own
 * way.
 */
#include "Kes/layout/KesLayoutSnapshotDiff.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <new>
#include <vector>

namespace {

// A folder with more children than this is never animated piecewise: the table would be too large to be
// worth making (every child that stayed then counts as moved).
constexpr qsizetype kMaximumOrderTableCells = 4 * 1024 * 1024;

// Unlike the snapshot's own parent index, this one has an entry for root items too, so that the
// root level is compared like a folder.
struct Index {
    QHash<QString, KesLayoutSnapshotItemPtr> items;
    /// The parent's identifier; the empty string at the root.
    QHash<QString, QString> parents;
    /// The children of the root (key "") and of every folder walked, in order.
    QHash<QString, QStringList> children;
};

void indexItems(const QList<KesLayoutSnapshotItemPtr> &items, const QString &parentKey, Index &index)
{
    // Collected here and stored at the end: the walk below adds lists to the same hash.
    QStringList siblings;
    for (const KesLayoutSnapshotItemPtr &item : items) {
        if (!item || item->identifier().isEmpty())
            continue;
        index.items.insert(item->identifier(), item);
        index.parents.insert(item->identifier(), parentKey);
        siblings.append(item->identifier());
        if (!item->children().isEmpty())
            indexItems(item->children(), item->identifier(), index);
    }
    // Appending rather than assigning keeps the earlier list when two folders share an identifier
    // and so write to the same key.
    index.children[parentKey] += siblings;
}

Index indexSnapshot(const KesLayoutSnapshot &snapshot)
{
    Index index;
    // The empty string cannot collide with a real folder's key, since items with an empty
    // identifier are left out.
    indexItems(snapshot.rootItems(), QString(""), index);
    return index;
}

/// Every item with a non-empty identifier, walking below the others too.
void indexAllItems(const QList<KesLayoutSnapshotItemPtr> &items,
                   QHash<QString, KesLayoutSnapshotItemPtr> &out)
{
    for (const KesLayoutSnapshotItemPtr &item : items) {
        if (!item)
            continue;
        if (!item->identifier().isEmpty())
            out.insert(item->identifier(), item);
        indexAllItems(item->children(), out);
    }
}

/// Null and empty differ.
bool stringsDiffer(const QString &a, const QString &b)
{
    // QString's comparison treats a null and an empty string as equal, so nullness is compared
    // apart: a stored value going from null to "" counts as a change.
    return a.isNull() != b.isNull() || a != b;
}

QSet<QString> contentChanged(const QHash<QString, KesLayoutSnapshotItemPtr> &oldItems,
                             const QHash<QString, KesLayoutSnapshotItemPtr> &newItems)
{
    QSet<QString> changed;
    for (auto it = newItems.constBegin(); it != newItems.constEnd(); ++it) {
        const KesLayoutSnapshotItemPtr old = oldItems.value(it.key());
        // Items without an old counterpart are skipped here, so an inserted item is not reported
        // as changed as well.
        if (old && KesLayoutSnapshotItemContentDiffers(*old, *it.value()))
            changed.insert(it.key());
    }
    return changed;
}

/// The identifiers of `stayed` that are in a longest common subsequence with `oldOrder`, walking back
/// through the classic table; on a tie the walk drops from the old order. Empty when the table is too
/// large to make.
QSet<QString> commonOrder(const QStringList &oldOrder, const QStringList &stayed)
{
    const qsizetype m = oldOrder.size();
    const qsizetype n = stayed.size();
    const qsizetype columns = n + 1;
    // Dividing the limit instead of multiplying the sizes keeps the test itself from overflowing.
    // With 2047 names on each side the table has 2048 * 2048 cells, exactly the limit, and is
    // made; with 2048 on each side, 2049 exceeds 4194304 / 2049 = 2046 and it is not.
    if ((m + 1) > kMaximumOrderTableCells / columns)
        return {};
    std::vector<quint32> table;
    try {
        table.assign(static_cast<std::size_t>((m + 1) * columns), 0);
    } catch (const std::bad_alloc &) {
        return {};
    }
    // Cell (i, j) holds the length of the longest common subsequence of the first i old names and
    // the first j new ones. Row 0 and column 0 stay 0, which is why the loops start at 1 and read
    // names at i - 1 and j - 1.
    const auto at = [&](qsizetype i, qsizetype j) -> quint32 & {
        return table[static_cast<std::size_t>(i * columns + j)];
    };
    for (qsizetype i = 1; i <= m; ++i) {
        for (qsizetype j = 1; j <= n; ++j) {
            if (oldOrder.at(i - 1) == stayed.at(j - 1))
                at(i, j) = at(i - 1, j - 1) + 1;
            else
                at(i, j) = std::max(at(i - 1, j), at(i, j - 1));
        }
    }
    QSet<QString> common;
    qsizetype i = m;
    qsizetype j = n;
    // Old A B C against new C A B: the last cell compares C with B, and the cell above (2) beats
    // the one to the left (1), so C is dropped from the old order; B and A then match. Only C is
    // missing from the result and counts as moved.
    while (i > 0 && j > 0) {
        if (oldOrder.at(i - 1) == stayed.at(j - 1)) {
            common.insert(stayed.at(j - 1));
            --i;
            --j;
        } else if (at(i - 1, j) < at(i, j - 1)) {
            --j;
        } else {
            --i;
        }
    }
    return common;
}

} // namespace

KesLayoutSnapshotDiff::KesLayoutSnapshotDiff(QSet<QString> inserted, QSet<QString> deleted,
                                             QSet<QString> moved, QSet<QString> contentChanged)
    : m_insertedIdentifiers(std::move(inserted)), m_deletedIdentifiers(std::move(deleted)),
      m_movedIdentifiers(std::move(moved)), m_contentChangedIdentifiers(std::move(contentChanged))
{}

bool KesLayoutSnapshotDiff::isEmpty() const
{
    return m_insertedIdentifiers.isEmpty() && m_deletedIdentifiers.isEmpty() &&
           m_movedIdentifiers.isEmpty() && m_contentChangedIdentifiers.isEmpty();
}

bool KesLayoutSnapshotItemContentDiffers(const KesLayoutSnapshotItem &a, const KesLayoutSnapshotItem &b)
{
    // The resolved icon object is not compared, but a change of the stored icon override is still
    // noticed through the raw icon.
    return a.kind() != b.kind() || stringsDiffer(a.providerIdentifier(), b.providerIdentifier()) ||
           stringsDiffer(a.providerContentDigest(), b.providerContentDigest()) ||
           stringsDiffer(a.optionDigest(), b.optionDigest()) || stringsDiffer(a.rawName(), b.rawName()) ||
           stringsDiffer(a.rawIcon(), b.rawIcon()) || stringsDiffer(a.colorKey(), b.colorKey()) ||
           stringsDiffer(a.displayName(), b.displayName()) || a.presentationMode() != b.presentationMode() ||
           a.separatorStyle() != b.separatorStyle() || a.insertionPoint() != b.insertionPoint() ||
           a.arePresentationCommandsEnabled() != b.arePresentationCommandsEnabled() ||
           a.isTemplateAvailable() != b.isTemplateAvailable() || a.isEnabled() != b.isEnabled();
}

KesLayoutSnapshotDiff KesLayoutSnapshotDiffBetween(const KesLayoutSnapshot &oldSnapshot,
                                                   const KesLayoutSnapshot &newSnapshot)
{
    const Index before = indexSnapshot(oldSnapshot);
    const Index after = indexSnapshot(newSnapshot);

    QSet<QString> inserted;
    QSet<QString> deleted;
    QSet<QString> moved;
    // An item that changed folder is marked here, by its parent alone; its position among its new
    // siblings plays no part.
    for (auto it = after.items.constBegin(); it != after.items.constEnd(); ++it) {
        if (!before.items.contains(it.key()))
            inserted.insert(it.key());
        else if (before.parents.value(it.key()) != after.parents.value(it.key()))
            moved.insert(it.key());
    }
    for (auto it = before.items.constBegin(); it != before.items.constEnd(); ++it) {
        if (!after.items.contains(it.key()))
            deleted.insert(it.key());
    }

    for (auto it = after.children.constBegin(); it != after.children.constEnd(); ++it) {
        const QString &parent = it.key();
        QStringList stayed;
        for (const QString &identifier : it.value()) {
            // Newcomers to this folder are kept out of the order comparison: they are already in
            // the inserted or moved set and would only disturb the run of those that stayed.
            const auto oldParent = before.parents.constFind(identifier);
            if (before.items.contains(identifier) && oldParent != before.parents.constEnd() &&
                *oldParent == parent)
                stayed.append(identifier);
        }
        // A single remaining child has no sibling to change places with.
        if (stayed.size() < 2)
            continue;
        const QSet<QString> stayedSet(stayed.cbegin(), stayed.cend());
        QStringList oldOrder;
        // Both lists now hold the same names, so inserts and deletes around them do not look like
        // moves. Old A B C D and new X A D C give A C D against A D C; the tie drops D from the
        // old order, so D is moved while A and C keep their rows.
        for (const QString &identifier : before.children.value(parent)) {
            if (stayedSet.contains(identifier))
                oldOrder.append(identifier);
        }
        const QSet<QString> common = commonOrder(oldOrder, stayed);
        for (const QString &identifier : stayed) {
            if (!common.contains(identifier))
                moved.insert(identifier);
        }
    }

    return KesLayoutSnapshotDiff(std::move(inserted), std::move(deleted), std::move(moved),
                                 contentChanged(before.items, after.items));
}

QSet<QString> KesContentChangedIdentifiers(const KesLayoutSnapshot &oldSnapshot,
                                           const KesLayoutSnapshot &newSnapshot)
{
    QHash<QString, KesLayoutSnapshotItemPtr> before;
    QHash<QString, KesLayoutSnapshotItemPtr> after;
    indexAllItems(oldSnapshot.rootItems(), before);
    indexAllItems(newSnapshot.rootItems(), after);
    return contentChanged(before, after);
}
