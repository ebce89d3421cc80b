#pragma once

// A fetch's condition: comparisons of one stored property (an attribute or a to-one relationship) with
// a value, joined by AND, OR and NOT. The store runs it as SQL with every value bound as a parameter and
// the context runs the same condition on unsaved objects; both read it in two-valued logic, so a
// comparison with a nil property is simply false (except == nil and != nil) and NOT of it is true.
//
//   auto live = StorePredicate::isNil("trashedAt") && StorePredicate::equal("kind", 1);

#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace platform {

class EntityDescription;
class ManagedObject;

class StorePredicate {
public:
    enum class Kind { True, False, Comparison, And, Or, Not };
    enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, In };

    /// The predicate every row meets.
    StorePredicate() = default;
    static StorePredicate truePredicate() { return StorePredicate(); }
    static StorePredicate falsePredicate();

    /// key <op> value. An invalid value is nil: only Equal and NotEqual accept it.
    static StorePredicate compare(const QString &key, Operator op, const QVariant &value);
    static StorePredicate equal(const QString &key, const QVariant &value);
    static StorePredicate notEqual(const QString &key, const QVariant &value);
    /// The to-one relationship names this object (nullptr: names none).
    static StorePredicate equal(const QString &key, const std::shared_ptr<ManagedObject> &object);
    static StorePredicate notEqual(const QString &key, const std::shared_ptr<ManagedObject> &object);
    static StorePredicate less(const QString &key, const QVariant &value);
    static StorePredicate lessOrEqual(const QString &key, const QVariant &value);
    static StorePredicate greater(const QString &key, const QVariant &value);
    static StorePredicate greaterOrEqual(const QString &key, const QVariant &value);
    /// The property equals one of the values; nil elements are ignored, an empty list matches nothing.
    static StorePredicate in(const QString &key, const QVariantList &values);
    static StorePredicate isNil(const QString &key) { return equal(key, QVariant()); }
    static StorePredicate isNotNil(const QString &key) { return notEqual(key, QVariant()); }

    static StorePredicate all(QList<StorePredicate> predicates);
    static StorePredicate any(QList<StorePredicate> predicates);
    static StorePredicate negate(const StorePredicate &predicate);

    friend StorePredicate operator&&(const StorePredicate &a, const StorePredicate &b) { return all({a, b}); }
    friend StorePredicate operator||(const StorePredicate &a, const StorePredicate &b) { return any({a, b}); }
    friend StorePredicate operator!(const StorePredicate &a) { return negate(a); }

    Kind kind() const { return m_kind; }
    const QString &key() const { return m_key; }
    Operator op() const { return m_op; }
    /// The comparison's value: the caller's value for attributes, a ManagedObjectID for relationships,
    /// a QVariantList for In.
    const QVariant &value() const { return m_value; }
    const QList<StorePredicate> &subpredicates() const { return m_subpredicates; }

    /// Checks the keys against the entity and brings every value into its property's value type, so
    /// that the SQL and the in-memory reading compare the same values. False with an error for an
    /// unknown or to-many key, a value of the wrong kind or an ordering comparison with nil.
    bool resolve(const EntityDescription &entity, StorePredicate *resolved, KesErrorPtr *error) const;
    /// Reads a resolved predicate on an object of its entity (its current, unsaved values).
    bool evaluate(const ManagedObject &object) const;

    /// A readable form such as "parent == nil AND kind == 1", for logs and test messages.
    QString description() const;

private:
    Kind m_kind = Kind::True;
    QString m_key;
    Operator m_op = Operator::Equal;
    QVariant m_value;
    int m_propertyIndex = -1; ///< set by resolve()
    QList<StorePredicate> m_subpredicates;
};

} // namespace platform
