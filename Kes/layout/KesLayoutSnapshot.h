#pragma once

// An immutable picture of the live layout tree as the settings list shows it, with indexes by identifier
// and by parent. The actions pane keeps the one it last showed and compares it with the next.

#include "Kes/layout/KesLayoutSnapshotItem.h"

#include <QHash>
#include <QList>
#include <QString>

class KesLayoutSnapshot {
public:
    /// Indexes the tree depth first, parent before children. An item with an empty identifier is left
    /// out together with everything below it; of two items with one identifier the later visit wins.
    explicit KesLayoutSnapshot(QList<KesLayoutSnapshotItemPtr> rootItems);

    const QList<KesLayoutSnapshotItemPtr> &rootItems() const { return m_rootItems; }
    const QHash<QString, KesLayoutSnapshotItemPtr> &itemsByIdentifier() const { return m_itemsByIdentifier; }
    /// Entries for items below a folder only.
    const QHash<QString, QString> &parentIdentifiersByIdentifier() const
    {
        return m_parentIdentifiersByIdentifier;
    }

    KesLayoutSnapshotItemPtr itemWithIdentifier(const QString &identifier) const;
    /// Null for a root item and an unknown identifier.
    QString parentIdentifierForItemIdentifier(const QString &identifier) const;
    KesLayoutSnapshotItemPtr parentItemForIdentifier(const QString &identifier) const;

private:
    void indexItem(const KesLayoutSnapshotItemPtr &item, const QString &parentIdentifier);

    QList<KesLayoutSnapshotItemPtr> m_rootItems;
    QHash<QString, KesLayoutSnapshotItemPtr> m_itemsByIdentifier;
    QHash<QString, QString> m_parentIdentifiersByIdentifier;
};
