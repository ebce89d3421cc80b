#pragma once

// The rows of a layout tree that pass the pane's filter query, as the outline reads them: a row passes
// when its name matches or when one of its descendants passes. It holds the tree's own row objects and is
// made afresh after every change of the tree or the query. Main thread.

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QHash>
#include <QList>
#include <QString>

class KesPrefsLayoutTree;

class KesPrefsLayoutProjection {
public:
    /// A null query counts as "", which passes every row.
    KesPrefsLayoutProjection(const KesPrefsLayoutTree &tree, const QString &filterQuery);

    /// The query lower-cased.
    const QString &filterQuery() const { return m_filterQuery; }
    const QList<KesPrefsItemInfoPtr> &rootItems() const { return m_rootItems; }
    const QHash<QString, QList<KesPrefsItemInfoPtr>> &childrenByIdentifier() const
    {
        return m_childrenByIdentifier;
    }
    /// Empty for a row without an entry.
    QList<KesPrefsItemInfoPtr> childrenForItem(const KesPrefsItemInfoPtr &item) const;

    /// A separator never matches; a row matches by its shown name, a renamed row by its extension's
    /// name too. The query is lower-cased already.
    static bool itemMatchesFilterQuery(const KesPrefsItemInfo &item, const QString &query);

private:
    QList<KesPrefsItemInfoPtr> projectedItemsFromItems(const QList<KesPrefsItemInfoPtr> &items,
                                                       const KesPrefsLayoutTree &tree);

    QString m_filterQuery;
    QList<KesPrefsItemInfoPtr> m_rootItems;
    QHash<QString, QList<KesPrefsItemInfoPtr>> m_childrenByIdentifier;
};
