#pragma once

// Turns a resolved predicate and sort descriptors into SQL for one entity's table. Every value becomes a
// bound parameter; every comparison is written so that it yields 0 or 1, never NULL, which keeps NOT
// and OR meaning what StorePredicate::evaluate() means by them.

#include "Platform/foundation/KesError.h"
#include "Platform/store/SortDescriptor.h"
#include "Platform/store/StorePredicate.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace platform {

class EntityDescription;

class SqliteQueryBuilder {
public:
    /// The condition for a WHERE clause, with its parameters appended in order.
    static bool whereClause(const EntityDescription &entity, const StorePredicate &predicate, QString *sql,
                            QVariantList *parameters, KesErrorPtr *error);
    /// "ORDER BY …, z_pk": the descriptors, then the row number.
    static QString orderByClause(const QList<SortDescriptor> &descriptors);
    /// A column or table name in double quotes (names come from the model, which only allows letters,
    /// digits and "_"; quoting keeps SQL keywords usable as names).
    static QString quoted(const QString &name);
};

} // namespace platform
