#pragma once

// What a context fetches: rows of one entity that meet a predicate, in an order, at most a number.

#include "Platform/store/SortDescriptor.h"
#include "Platform/store/StorePredicate.h"

#include <QList>
#include <QString>

namespace platform {

class FetchRequest {
public:
    explicit FetchRequest(QString entityName = QString()) : m_entityName(std::move(entityName)) {}

    const QString &entityName() const { return m_entityName; }
    void setEntityName(const QString &name) { m_entityName = name; }

    const StorePredicate &predicate() const { return m_predicate; }
    void setPredicate(const StorePredicate &predicate) { m_predicate = predicate; }

    const QList<SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors) { m_sortDescriptors = descriptors; }

    /// 0: no limit.
    int fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(int limit) { m_fetchLimit = limit < 0 ? 0 : limit; }

    /// Whether the context's unsaved inserts, changes and deletions count (they do unless switched off).
    bool includesPendingChanges() const { return m_includesPendingChanges; }
    void setIncludesPendingChanges(bool includes) { m_includesPendingChanges = includes; }

private:
    QString m_entityName;
    StorePredicate m_predicate;
    QList<SortDescriptor> m_sortDescriptors;
    int m_fetchLimit = 0;
    bool m_includesPendingChanges = true;
};

} // namespace platform
