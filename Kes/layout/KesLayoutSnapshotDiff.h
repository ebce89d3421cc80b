#pragma once

// The difference between two layout snapshots, so that the actions pane can insert, remove and move
// outline rows with animation and redraw only the rows whose content changed: an empty difference means
// nothing to redraw. A moved item is one whose parent changed or that left the longest run of siblings
// keeping their relative order; an item can be both moved and changed. Pure functions, no state.

#include "Kes/layout/KesLayoutSnapshot.h"

#include <QSet>
#include <QString>

class KesLayoutSnapshotDiff {
public:
    KesLayoutSnapshotDiff(QSet<QString> inserted, QSet<QString> deleted, QSet<QString> moved,
                          QSet<QString> contentChanged);

    /// In the new snapshot only.
    const QSet<QString> &insertedIdentifiers() const { return m_insertedIdentifiers; }
    /// In the old snapshot only.
    const QSet<QString> &deletedIdentifiers() const { return m_deletedIdentifiers; }
    const QSet<QString> &movedIdentifiers() const { return m_movedIdentifiers; }
    const QSet<QString> &contentChangedIdentifiers() const { return m_contentChangedIdentifiers; }
    bool isEmpty() const;

private:
    QSet<QString> m_insertedIdentifiers;
    QSet<QString> m_deletedIdentifiers;
    QSet<QString> m_movedIdentifiers;
    QSet<QString> m_contentChangedIdentifiers;
};

/// The difference from the old snapshot to the new one. Items with an empty identifier are left out with
/// everything below them.
KesLayoutSnapshotDiff KesLayoutSnapshotDiffBetween(const KesLayoutSnapshot &oldSnapshot,
                                                   const KesLayoutSnapshot &newSnapshot);
/// The content-changed identifiers alone. Unlike the full difference, this walks below items whose
/// identifier is empty, so their descendants are compared too.
QSet<QString> KesContentChangedIdentifiers(const KesLayoutSnapshot &oldSnapshot,
                                           const KesLayoutSnapshot &newSnapshot);
/// Whether two items differ in a field the list shows (not the identifier, the icon or the children).
bool KesLayoutSnapshotItemContentDiffers(const KesLayoutSnapshotItem &oldItem,
                                         const KesLayoutSnapshotItem &newItem);
