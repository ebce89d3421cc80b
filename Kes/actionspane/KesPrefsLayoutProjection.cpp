/*
 * Filters a layout tree down to the rows that pass a query, all of it in the constructor. The
 * query is lower-cased before the walk starts, since rows are tested against the stored form. The
 * walk goes depth first and fills the children table on its way back up, so later look-ups only
 * read.
 */
#include "Kes/actionspane/KesPrefsLayoutProjection.h"

#include "Kes/actionspane/KesPrefsItemNames.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"
#include "Kes/layout/KesLayoutItemKind.h"

#include <QLocale>

KesPrefsLayoutProjection::KesPrefsLayoutProjection(const KesPrefsLayoutTree &tree, const QString &filterQuery)
    : m_filterQuery(filterQuery.isNull() ? QStringLiteral("") : QLocale().toLower(filterQuery))
{
    m_rootItems = projectedItemsFromItems(tree.rootItems(), tree);
}

QList<KesPrefsItemInfoPtr> KesPrefsLayoutProjection::childrenForItem(const KesPrefsItemInfoPtr &item) const
{
    if (!item || item->layoutItemIdentifier().isEmpty())
        return {};
    return m_childrenByIdentifier.value(item->layoutItemIdentifier());
}

bool KesPrefsLayoutProjection::itemMatchesFilterQuery(const KesPrefsItemInfo &item, const QString &query)
{
    if (query.isEmpty())
        return true;
    // Tested after the empty query, so separators match in an unfiltered pane and stop matching
    // once a query is typed.
    if (item.kind() == KesLayoutItemKindValue(KesLayoutItemKind::Separator))
        return false;
    if (item.localizedLowercaseName().contains(query))
        return true;
    return KesItemIsRenamed(item) && QLocale().toLower(item.providerName()).contains(query);
}

QList<KesPrefsItemInfoPtr>
KesPrefsLayoutProjection::projectedItemsFromItems(const QList<KesPrefsItemInfoPtr> &items,
                                                  const KesPrefsLayoutTree &tree)
{
    QList<KesPrefsItemInfoPtr> passing;
    for (const KesPrefsItemInfoPtr &item : items) {
        // Children are filtered first, because a row that fails by itself stays when one of them
        // passes. A folder that matches by name still lists only its passing children.
        const QList<KesPrefsItemInfoPtr> children = projectedItemsFromItems(tree.childrenForItem(item), tree);
        if (!itemMatchesFilterQuery(*item, m_filterQuery) && children.isEmpty())
            continue;
        if (!item->layoutItemIdentifier().isEmpty())
            m_childrenByIdentifier.insert(item->layoutItemIdentifier(), children);
        passing.append(item);
    }
    return passing;
}
