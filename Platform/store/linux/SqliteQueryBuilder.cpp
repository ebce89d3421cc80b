/*
 * Turns a predicate tree and a list of sort descriptors into SQLite text for WHERE and ORDER BY.
 * The recursion in build handles the logical nodes and hands each leaf to comparisonSql, which
 * writes one test on one column. Names go into the text quoted, while values go into a shared
 * parameter list, appended in the order in which their ? marks appear in the text. Each comparison
 * that adds a ? must therefore append exactly one value, and parts must be joined in the order
 * they were built.
 */
#include "Platform/store/linux/SqliteQueryBuilder.h"

#include "Platform/store/EntityDescription.h"
#include "Platform/store/ManagedObjectID.h"
#include "Platform/store/linux/SqliteStatement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace platform {

namespace {

QString comparisonSql(const EntityDescription &entity, const StorePredicate &predicate,
                      QVariantList *parameters)
{
    const int index = entity.propertyIndex(predicate.key());
    const QString column = SqliteQueryBuilder::quoted(predicate.key());
    const QVariant &value = predicate.value();

    if (entity.isRelationshipIndex(index)) {
        // For a relationship, every operator other than Equal is treated as NotEqual.
        const bool equal = predicate.op() == StorePredicate::Operator::Equal;
        if (!value.isValid())
            return column + (equal ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        const ManagedObjectID id = value.value<ManagedObjectID>();
        // No stored row can name an unsaved object: rows that do are the context's, read in memory.
        if (id.isTemporary())
            return equal ? QStringLiteral("0") : QStringLiteral("1");
        // Appended only after the early returns above, whose text has no ? to bind.
        parameters->append(QVariant::fromValue<qint64>(id.rowId()));
        // IS and IS NOT give 0 or 1 even for a NULL column: with NULL stored, "IS NOT 5" is 1 and
        // keeps the row, where "<> 5" would be NULL and drop it.
        return column + (equal ? QStringLiteral(" IS ?") : QStringLiteral(" IS NOT ?"));
    }

    const AttributeType type = entity.attributeAt(index).type;
    switch (predicate.op()) {
    case StorePredicate::Operator::Equal:
        if (!value.isValid())
            return column + QStringLiteral(" IS NULL");
        parameters->append(SqliteStatement::storageValue(type, value));
        return column + QStringLiteral(" IS ?");
    case StorePredicate::Operator::NotEqual:
        if (!value.isValid())
            return column + QStringLiteral(" IS NOT NULL");
        parameters->append(SqliteStatement::storageValue(type, value));
        return column + QStringLiteral(" IS NOT ?");
    case StorePredicate::Operator::Less:
    case StorePredicate::Operator::LessOrEqual:
    case StorePredicate::Operator::Greater:
    case StorePredicate::Operator::GreaterOrEqual: {
        // Indexed by the distance from Less, so the order here must follow the enumerators:
        // Greater is expected at distance 2, which picks ">".
        static const char *const operators[] = {"<", "<=", ">", ">="};
        const int position =
            static_cast<int>(predicate.op()) - static_cast<int>(StorePredicate::Operator::Less);
        parameters->append(SqliteStatement::storageValue(type, value));
        // The IS NOT NULL test turns a NULL column into 0 instead of NULL, so an enclosing NOT
        // yields 1 and keeps the row.
        return QStringLiteral("(%1 IS NOT NULL AND %1 %2 ?)").arg(column, QLatin1String(operators[position]));
    }
    case StorePredicate::Operator::In: {
        const QVariantList values = value.toList();
        if (values.isEmpty())
            return QStringLiteral("0");
        // The whole list is bound as one JSON text, so the SQL has a single ? whatever the list's
        // length: 3 and 7 become "[3,7]", which json_each unpacks into rows.
        QJsonArray array;
        for (const QVariant &element : values) {
            const QVariant stored = SqliteStatement::storageValue(type, element);
            array.append(stored.typeId() == QMetaType::QString ? QJsonValue(stored.toString())
                                                               : QJsonValue(stored.toLongLong()));
        }
        parameters->append(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return QStringLiteral("(%1 IS NOT NULL AND %1 IN (SELECT value FROM json_each(?)))").arg(column);
    }
    }
    return QStringLiteral("0");
}

// Writes *sql only on success, but parameters may already hold values from earlier branches when
// it returns false, so the list is then unusable.
bool build(const EntityDescription &entity, const StorePredicate &predicate, QString *sql,
           QVariantList *parameters, KesErrorPtr *error)
{
    switch (predicate.kind()) {
    case StorePredicate::Kind::True:
        *sql = QStringLiteral("1");
        return true;
    case StorePredicate::Kind::False:
        *sql = QStringLiteral("0");
        return true;
    case StorePredicate::Kind::Comparison:
        *sql = comparisonSql(entity, predicate, parameters);
        return true;
    case StorePredicate::Kind::Not: {
        QString inner;
        // Not negates its first subpredicate and needs at least one to be present.
        if (!build(entity, predicate.subpredicates().constFirst(), &inner, parameters, error))
            return false;
        *sql = QStringLiteral("NOT (") + inner + QLatin1Char(')');
        return true;
    }
    case StorePredicate::Kind::And:
    case StorePredicate::Kind::Or: {
        const bool isAnd = predicate.kind() == StorePredicate::Kind::And;
        // An empty And holds for every row and an empty Or for none; joining zero parts would
        // leave an empty string, which is no valid expression.
        if (predicate.subpredicates().isEmpty()) {
            *sql = isAnd ? QStringLiteral("1") : QStringLiteral("0");
            return true;
        }
        QStringList parts;
        for (const StorePredicate &sub : predicate.subpredicates()) {
            QString part;
            if (!build(entity, sub, &part, parameters, error))
                return false;
            // The parentheses keep the tree's grouping, since AND binds tighter than OR: And(Or(a,
            // b), c) becomes "((a) OR (b)) AND (c)".
            parts.append(QLatin1Char('(') + part + QLatin1Char(')'));
        }
        *sql = parts.join(isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return true;
    }
    }
    return false;
}

} // namespace

// Yields the bare expression without the WHERE keyword, and adds to the parameters without
// clearing them.
bool SqliteQueryBuilder::whereClause(const EntityDescription &entity, const StorePredicate &predicate,
                                     QString *sql, QVariantList *parameters, KesErrorPtr *error)
{
    return build(entity, predicate, sql, parameters, error);
}

QString SqliteQueryBuilder::orderByClause(const QList<SortDescriptor> &descriptors)
{
    QStringList keys;
    for (const SortDescriptor &descriptor : descriptors)
        keys.append(quoted(descriptor.key) +
                    (descriptor.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    // As the last key, z_pk settles ties between rows with equal sort values, and keeps the clause
    // valid when there are no descriptors.
    keys.append(QStringLiteral("z_pk"));
    return QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
}

QString SqliteQueryBuilder::quoted(const QString &name)
{
    QString escaped = name;
    // A quote inside a name is doubled so that it cannot end the identifier: a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace platform
