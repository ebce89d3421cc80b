/*
 * Walks the layout tree once, at construction, and fills two hashes that the lookups afterwards
 * read: identifier to item, and identifier to the parent's identifier. A root item is known by its
 * lack of a parent entry, and finding a parent item goes through both hashes in turn. A miss comes
 * back as null.
 */
#include "Kes/layout/KesLayoutSnapshot.h"

KesLayoutSnapshot::KesLayoutSnapshot(QList<KesLayoutSnapshotItemPtr> rootItems)
    : m_rootItems(std::move(rootItems))
{
    // The null string stands for the root level. Deeper calls pass the parent's identifier, which
    // is never null because items with an empty one are skipped.
    for (const KesLayoutSnapshotItemPtr &item : m_rootItems)
        indexItem(item, QString());
}

void KesLayoutSnapshot::indexItem(const KesLayoutSnapshotItemPtr &item, const QString &parentIdentifier)
{
    if (!item || item->identifier().isEmpty())
        return;
    m_itemsByIdentifier.insert(item->identifier(), item);
    // A later visit of a duplicate replaces the earlier one in both indexes, so a root item never keeps the
    // parent entry of an earlier namesake.
    if (!parentIdentifier.isNull())
        m_parentIdentifiersByIdentifier.insert(item->identifier(), parentIdentifier);
    else
        m_parentIdentifiersByIdentifier.remove(item->identifier());
    for (const KesLayoutSnapshotItemPtr &child : item->children())
        indexItem(child, item->identifier());
}

KesLayoutSnapshotItemPtr KesLayoutSnapshot::itemWithIdentifier(const QString &identifier) const
{
    return m_itemsByIdentifier.value(identifier);
}

QString KesLayoutSnapshot::parentIdentifierForItemIdentifier(const QString &identifier) const
{
    return m_parentIdentifiersByIdentifier.value(identifier);
}

KesLayoutSnapshotItemPtr KesLayoutSnapshot::parentItemForIdentifier(const QString &identifier) const
{
    const auto found = m_parentIdentifiersByIdentifier.constFind(identifier);
    if (found == m_parentIdentifiersByIdentifier.constEnd())
        return nullptr;
    return itemWithIdentifier(*found);
}
