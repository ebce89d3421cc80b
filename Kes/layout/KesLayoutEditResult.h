#pragma once

// What applying one layout edit answers: the snapshot taken after the save, the item a create or
// duplicate made, the edit that undoes this one and the items it touched (for selecting and revealing
// rows). Immutable.

#include "Kes/layout/KesLayoutEdit.h"
#include "Kes/layout/KesLayoutSnapshot.h"

#include <QString>
#include <QStringList>

#include <memory>

class KesLayoutEditResult {
public:
    KesLayoutEditResult(std::shared_ptr<const KesLayoutSnapshot> snapshot, QString createdItemIdentifier,
                        KesLayoutEditConstPtr inverseEdit, QStringList affectedItemIdentifiers);

    const std::shared_ptr<const KesLayoutSnapshot> &snapshot() const { return m_snapshot; }
    /// Null for every kind but create and duplicate.
    const QString &createdItemIdentifier() const { return m_createdItemIdentifier; }
    /// Null when there is nothing to undo.
    const KesLayoutEditConstPtr &inverseEdit() const { return m_inverseEdit; }
    const QStringList &affectedItemIdentifiers() const { return m_affectedItemIdentifiers; }

private:
    std::shared_ptr<const KesLayoutSnapshot> m_snapshot;
    QString m_createdItemIdentifier;
    KesLayoutEditConstPtr m_inverseEdit;
    QStringList m_affectedItemIdentifiers;
};

using KesLayoutEditResultPtr = std::shared_ptr<const KesLayoutEditResult>;
