/*
 * Builds fetch conditions as trees and reads them against an object in memory. The factory
 * functions check nothing; resolve() walks the tree with an entity, refuses unfit keys and values,
 * and yields a copy in which comparisons carry a property index and attribute values are converted
 * to the attribute's type. evaluate() depends on that copy, because it finds the property by index
 * and not by key. description() works from key and value, so it can print a predicate before or
 * after resolving.
 */
#include "Platform/store/StorePredicate.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/store/EntityDescription.h"
#include "Platform/store/ManagedObject.h"
#include "Platform/store/ManagedObjectID.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/StoreValue.h"

#include <QStringList>

namespace platform {

namespace {

bool isOrdering(StorePredicate::Operator op)
{
    return op == StorePredicate::Operator::Less || op == StorePredicate::Operator::LessOrEqual ||
           op == StorePredicate::Operator::Greater || op == StorePredicate::Operator::GreaterOrEqual;
}

const char *operatorText(StorePredicate::Operator op)
{
    switch (op) {
    case StorePredicate::Operator::Equal:
        return "==";
    case StorePredicate::Operator::NotEqual:
        return "!=";
    case StorePredicate::Operator::Less:
        return "<";
    case StorePredicate::Operator::LessOrEqual:
        return "<=";
    case StorePredicate::Operator::Greater:
        return ">";
    case StorePredicate::Operator::GreaterOrEqual:
        return ">=";
    case StorePredicate::Operator::In:
        return "IN";
    }
    return "?";
}

// Lists recurse, so an IN value prints as {"a", "b"}, with the quotes kept on each text. Types
// without a branch of their own fall through to describeValue().
QString valueText(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("nil");
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    if (value.typeId() == QMetaType::fromType<ManagedObjectID>().id())
        return value.value<ManagedObjectID>().description();
    if (value.typeId() == QMetaType::fromType<DecimalNumber>().id())
        return value.value<DecimalNumber>().toString();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts.append(valueText(element));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return describeValue(value);
}

bool invalidRequest(KesErrorPtr *error, const QString &description)
{
    return failStore(error, makeStoreError(StoreErrorCode::InvalidRequest, description));
}

} // namespace

StorePredicate StorePredicate::falsePredicate()
{
    StorePredicate predicate;
    predicate.m_kind = Kind::False;
    return predicate;
}

// Key and value go in unchecked, so a misspelt key surfaces as an InvalidRequest error in
// resolve(), not here. The property index stays -1 until then.
StorePredicate StorePredicate::compare(const QString &key, Operator op, const QVariant &value)
{
    StorePredicate predicate;
    predicate.m_kind = Kind::Comparison;
    predicate.m_key = key;
    predicate.m_op = op;
    predicate.m_value = value;
    return predicate;
}

StorePredicate StorePredicate::equal(const QString &key, const QVariant &value)
{
    return compare(key, Operator::Equal, value);
}

StorePredicate StorePredicate::notEqual(const QString &key, const QVariant &value)
{
    return compare(key, Operator::NotEqual, value);
}

StorePredicate StorePredicate::equal(const QString &key, const std::shared_ptr<ManagedObject> &object)
{
    // The object's ID is taken now and stored as the value, which is the form resolve() accepts
    // for a relationship. A null object becomes an invalid value, so the comparison reads as ==
    // nil.
    return compare(key, Operator::Equal, object ? QVariant::fromValue(object->objectID()) : QVariant());
}

StorePredicate StorePredicate::notEqual(const QString &key, const std::shared_ptr<ManagedObject> &object)
{
    return compare(key, Operator::NotEqual, object ? QVariant::fromValue(object->objectID()) : QVariant());
}

StorePredicate StorePredicate::less(const QString &key, const QVariant &value)
{
    return compare(key, Operator::Less, value);
}

StorePredicate StorePredicate::lessOrEqual(const QString &key, const QVariant &value)
{
    return compare(key, Operator::LessOrEqual, value);
}

StorePredicate StorePredicate::greater(const QString &key, const QVariant &value)
{
    return compare(key, Operator::Greater, value);
}

StorePredicate StorePredicate::greaterOrEqual(const QString &key, const QVariant &value)
{
    return compare(key, Operator::GreaterOrEqual, value);
}

StorePredicate StorePredicate::in(const QString &key, const QVariantList &values)
{
    return compare(key, Operator::In, QVariant(values));
}

// An empty list gives a condition that every object meets, since evaluate() finds no subpredicate
// that fails.
StorePredicate StorePredicate::all(QList<StorePredicate> predicates)
{
    StorePredicate predicate;
    predicate.m_kind = Kind::And;
    predicate.m_subpredicates = std::move(predicates);
    return predicate;
}

// An empty list gives a condition no object meets, the opposite of all().
StorePredicate StorePredicate::any(QList<StorePredicate> predicates)
{
    StorePredicate predicate;
    predicate.m_kind = Kind::Or;
    predicate.m_subpredicates = std::move(predicates);
    return predicate;
}

StorePredicate StorePredicate::negate(const StorePredicate &inner)
{
    StorePredicate predicate;
    predicate.m_kind = Kind::Not;
    // Exactly one element: evaluate() and description() read the first without checking that it
    // exists.
    predicate.m_subpredicates = {inner};
    return predicate;
}

// On failure the result may already be partly filled in and must not be used. The error of the
// first unfit comparison is the one reported.
bool StorePredicate::resolve(const EntityDescription &entity, StorePredicate *resolved,
                             KesErrorPtr *error) const
{
    *resolved = *this;
    if (m_kind == Kind::And || m_kind == Kind::Or || m_kind == Kind::Not) {
        for (StorePredicate &sub : resolved->m_subpredicates) {
            StorePredicate inner;
            if (!sub.resolve(entity, &inner, error))
                return false;
            sub = std::move(inner);
        }
        return true;
    }
    if (m_kind != Kind::Comparison)
        return true;

    const int index = entity.propertyIndex(m_key);
    if (index < 0)
        return invalidRequest(error,
                              format("%@ has no stored property %@ to compare.", entity.name(), m_key));
    resolved->m_propertyIndex = index;
    // An invalid value means nil, which has no place in an order. Refusing it here lets evaluate()
    // pass the value to the ordering comparisons without testing it.
    if (isOrdering(m_op) && !m_value.isValid())
        return invalidRequest(error, format("%@ %s nil compares nothing.", m_key, operatorText(m_op)));

    if (entity.isRelationshipIndex(index)) {
        if (m_op != Operator::Equal && m_op != Operator::NotEqual)
            return invalidRequest(error,
                                  format("Relationship %@ can only be compared with == or !=.", m_key));
        // An invalid value passes, which is how isNil() and isNotNil() work on a relationship.
        if (m_value.isValid() && m_value.typeId() != QMetaType::fromType<ManagedObjectID>().id())
            return invalidRequest(
                error, format("Relationship %@ is compared with something other than an object.", m_key));
        return true;
    }

    const AttributeType type = entity.attributeAt(index).type;
    if (m_op == Operator::In) {
        if (m_value.typeId() != QMetaType::QVariantList)
            return invalidRequest(error, format("%@ IN needs a list of values.", m_key));
        if (type == AttributeType::Binary || type == AttributeType::Dictionary)
            return invalidRequest(error, format("%@ IN compares text, numbers and dates only.", m_key));
        QVariantList values;
        for (const QVariant &element : m_value.toList()) {
            QVariant coerced;
            if (!coerceAttributeValue(type, element, &coerced))
                return invalidRequest(error,
                                      format("A value in %@ IN does not fit the attribute's type.", m_key));
            // Nil elements drop out: 3, nil, 5 becomes 3, 5, and a list of nothing but nils
            // becomes empty and matches nothing. evaluate() relies on this, as it compares
            // elements without testing them for nil.
            if (coerced.isValid())
                values.append(coerced);
        }
        resolved->m_value = QVariant(values);
        return true;
    }
    QVariant coerced;
    if (!coerceAttributeValue(type, m_value, &coerced))
        return invalidRequest(error,
                              format("The value compared with %@ does not fit the attribute's type.", m_key));
    // Checked after coercion, so that a nil value passes and == nil and != nil remain usable on
    // dictionaries.
    if (type == AttributeType::Dictionary && coerced.isValid())
        return invalidRequest(error, format("Dictionary attribute %@ can only be compared with nil.", m_key));
    resolved->m_value = coerced;
    return true;
}

// Needs a predicate that resolve() returned for the object's own entity: the index is used
// unchecked, and it is -1 before resolving. AND and OR stop at the first subpredicate that decides
// the result.
bool StorePredicate::evaluate(const ManagedObject &object) const
{
    switch (m_kind) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::And:
        for (const StorePredicate &sub : m_subpredicates) {
            if (!sub.evaluate(object))
                return false;
        }
        return true;
    case Kind::Or:
        for (const StorePredicate &sub : m_subpredicates) {
            if (sub.evaluate(object))
                return true;
        }
        return false;
    case Kind::Not:
        return !m_subpredicates.constFirst().evaluate(object);
    case Kind::Comparison:
        break;
    }

    const EntityDescription &entity = *object.entity();
    const QVariant &current = object.valueAt(m_propertyIndex);
    const bool relationship = entity.isRelationshipIndex(m_propertyIndex);
    // Relationship values are IDs and have no attribute type, so they need a comparison of their
    // own. The code below calls this only once the property is known to have a value.
    const auto compareTo = [&](const QVariant &other) {
        return relationship
                   ? compareObjectIDValues(current, other)
                   : compareAttributeValues(entity.attributeAt(m_propertyIndex).type, current, other);
    };
    // Nil equals only nil, and the answer is plain true or false. NotEqual is its negation, so for
    // a nil property == 5 is false and != 5 is true, where SQL's NULL <> 5 would give NULL.
    const auto equalTo = [&](const QVariant &other) {
        if (!other.isValid())
            return !current.isValid();
        return current.isValid() && compareTo(other) == 0;
    };
    switch (m_op) {
    case Operator::Equal:
        return equalTo(m_value);
    case Operator::NotEqual:
        return !equalTo(m_value);
    case Operator::Less:
        // The test for a value comes first, so a nil property meets no ordering comparison; NOT
        // (size < 5) is therefore true for it.
        return current.isValid() && compareTo(m_value) < 0;
    case Operator::LessOrEqual:
        return current.isValid() && compareTo(m_value) <= 0;
    case Operator::Greater:
        return current.isValid() && compareTo(m_value) > 0;
    case Operator::GreaterOrEqual:
        return current.isValid() && compareTo(m_value) >= 0;
    case Operator::In:
        if (!current.isValid())
            return false;
        for (const QVariant &element : m_value.toList()) {
            if (compareTo(element) == 0)
                return true;
        }
        return false;
    }
    return false;
}

QString StorePredicate::description() const
{
    switch (m_kind) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Comparison:
        return format("%@ %s %@", m_key, operatorText(m_op), valueText(m_value));
    case Kind::Not:
        return QStringLiteral("NOT (") + m_subpredicates.constFirst().description() + QLatin1Char(')');
    case Kind::And:
    case Kind::Or: {
        QStringList parts;
        for (const StorePredicate &sub : m_subpredicates) {
            // Only nested AND and OR groups get parentheses here, as in (a == 1 OR b == 2) AND c
            // == 3; a NOT brings its own.
            const bool compound = sub.m_kind == Kind::And || sub.m_kind == Kind::Or;
            parts.append(compound ? QLatin1Char('(') + sub.description() + QLatin1Char(')')
                                  : sub.description());
        }
        return parts.join(m_kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
    }
    return QString();
}

} // namespace platform
