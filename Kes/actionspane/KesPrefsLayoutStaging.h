#pragma once

// Made-up snapshots between the one the Actions pane shows and a new one, so that a change too big for
// one batch of row changes can still be shown as up to three smaller batches: first the new folders
// appear empty, then rows are inserted and moved (into those folders too), then the deleted rows go.
// Plain functions over snapshot values. Main thread.

#include "Kes/layout/KesLayoutSnapshot.h"
#include "Kes/layout/KesLayoutSnapshotDiff.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class KesPrefsLayoutStaging {
public:
    using SnapshotPtr = std::shared_ptr<const KesLayoutSnapshot>;
    using Builder = std::function<KesLayoutSnapshotItemPtr(const QString &identifier)>;

    /// The item's index among its parent's children (the root items at the top level); -1 when absent.
    static qsizetype snapshotChildIndex(const KesLayoutSnapshot &snapshot, const QString &identifier);
    /// A copy of the item with every field kept and the given children.
    static KesLayoutSnapshotItemPtr snapshotItemWithChildren(const KesLayoutSnapshotItem &item,
                                                             QList<KesLayoutSnapshotItemPtr> children);
    /// The item copied with only the children in the set, each treated the same way; null when absent.
    static KesLayoutSnapshotItemPtr snapshotSubtreeLimitedTo(const QString &identifier,
                                                             const KesLayoutSnapshot &snapshot,
                                                             const QSet<QString> &identifiers);
    /// Parent identifier ("" for the top level) to its identifiers of the set, in child order; one whose
    /// parent is in the set too is left out, since it travels inside its parent.
    static QHash<QString, QStringList> groupIdentifiersByParent(const QSet<QString> &identifiers,
                                                                const KesLayoutSnapshot &snapshot);
    /// The items, folders rebuilt around their merged children, and the built items of the parent's group
    /// inserted at their index in the index snapshot (at the end when beyond it).
    static QList<KesLayoutSnapshotItemPtr> mergeSnapshotItems(const QList<KesLayoutSnapshotItemPtr> &items,
                                                              const QString &parentKey,
                                                              const QHash<QString, QStringList> &groups,
                                                              const Builder &builder,
                                                              const KesLayoutSnapshot &indexSnapshot);
    /// The two steps between the shown snapshot and the new one: the old layout with the new folders
    /// added empty (the shown one itself when no folder is new), and the new layout with the deleted items
    /// put back (the new one itself when nothing is deleted).
    static std::pair<SnapshotPtr, SnapshotPtr> intermediateSnapshots(const SnapshotPtr &shown,
                                                                     const SnapshotPtr &next,
                                                                     const KesLayoutSnapshotDiff &diff);
};
