/*
 * Keeps two value lists for a row, the current and the last fetched or saved one, and a bit mask
 * of the stored properties in which they differ. Attribute and to-one setters both end in
 * setValueAt(), which updates the mask and tells the context. The private methods let the context
 * bind, refresh, commit and discard. To-many relationships hold no state here: they are read by a
 * fetch and written through the destination's inverse.
 */
#include "Platform/store/ManagedObject.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/StoreValue.h"
#include "Platform/syslog/SystemLog.h"

namespace platform {

namespace {

void logError(const QString &message)
{
    systemLogWrite(QStringLiteral("[ERROR] ManagedObject: ") + message);
}

// A nil and a value differ; otherwise the property's kind picks the comparison, since a to-one
// relationship holds a ManagedObjectID and attributeAt() covers attribute indexes only.
bool sameValue(const EntityDescription &entity, int index, const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return entity.isRelationshipIndex(index)
               ? compareObjectIDValues(a, b) == 0
               : compareAttributeValues(entity.attributeAt(index).type, a, b) == 0;
}

} // namespace

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;

QString ManagedObject::entityName() const
{
    return m_entity ? m_entity->name() : QString();
}

void ManagedObject::bind(const std::shared_ptr<ObjectContext> &context,
                         std::shared_ptr<const StoreModel> model, const EntityDescription *entity,
                         ManagedObjectID id, QString globalIdentifier, const QList<QVariant> &values)
{
    m_context = context;
    m_model = std::move(model);
    m_entity = entity;
    m_objectID = std::move(id);
    m_globalIdentifier = std::move(globalIdentifier);
    // A list of the wrong length, such as the empty default, is replaced by one nil per property,
    // so that every index of the entity is valid in both lists.
    m_values = values.size() == entity->propertyCount() ? values : QList<QVariant>(entity->propertyCount());
    m_committed = m_values;
    m_changedMask = 0;
    m_changedCount = 0;
}

void ManagedObject::setChanged(int index, bool changed)
{
    // The XOR below toggles the bit, so a call that changes nothing must stop here; otherwise it
    // would invert the flag and put the count out of step with the mask.
    if (changed == isChanged(index))
        return;
    m_changedMask ^= quint64(1) << index;
    m_changedCount += changed ? 1 : -1;
}

void ManagedObject::takeStoredValues(const QList<QVariant> &values)
{
    if (m_changedCount == 0) {
        m_values = values;
        m_committed = values;
        return;
    }
    // Take a property fetched as 1 and changed here to 2. If the store now has 3, the committed
    // value becomes 3 and the 2 stays as a change; if the store has 2, both lists agree and the
    // bit is cleared.
    for (int i = 0; i < values.size() && i < m_values.size(); ++i) {
        m_committed[i] = values[i];
        if (!isChanged(i)) {
            m_values[i] = values[i];
        } else if (sameValue(*m_entity, i, m_values[i], values[i])) {
            // The store now holds what this object changed the property to: no longer a change.
            setChanged(i, false);
        }
    }
}

void ManagedObject::discardChanges()
{
    m_values = m_committed;
    m_changedMask = 0;
    m_changedCount = 0;
}

void ManagedObject::commitValues()
{
    m_committed = m_values;
    m_changedMask = 0;
    m_changedCount = 0;
}

// Values, ID and entity stay, so value() still answers; objects(), and object() on a relationship
// that is set, then report NotOpen.
void ManagedObject::detach()
{
    m_context.reset();
    m_inserted = false;
    m_deleted = false;
}

// Gives -1 for an unknown key, a to-many relationship or a property of the other kind, so
// setValue() cannot write a relationship and setObject() cannot write an attribute.
int ManagedObject::indexForKey(const QString &key, bool wantRelationship) const
{
    if (!m_entity)
        return -1;
    const int index = m_entity->propertyIndex(key);
    if (index < 0 || m_entity->isRelationshipIndex(index) != wantRelationship)
        return -1;
    return index;
}

QVariant ManagedObject::value(const QString &key) const
{
    const int index = m_entity ? m_entity->propertyIndex(key) : -1;
    return index < 0 ? QVariant() : m_values[index];
}

bool ManagedObject::setValue(const QString &key, const QVariant &value)
{
    const int index = indexForKey(key, false);
    if (index < 0) {
        logError(format("%@ has no attribute %@.", entityName(), key));
        return false;
    }
    // Converted before it is compared, so that setValueAt() compares and stores values of the
    // attribute's own type.
    QVariant coerced;
    if (!coerceAttributeValue(m_entity->attributeAt(index).type, value, &coerced)) {
        logError(format("The value given for %@.%@ does not fit its type.", entityName(), key));
        return false;
    }
    return setValueAt(index, coerced);
}

bool ManagedObject::setValueAt(int index, const QVariant &value)
{
    if (sameValue(*m_entity, index, m_values[index], value))
        return true;
    m_values[index] = value;
    // Compared with the committed value, not the previous one: with 5 committed, setting 7 marks
    // the property, and setting 5 again clears the mark. The context is told both times.
    setChanged(index, !sameValue(*m_entity, index, m_committed[index], value));
    if (const std::shared_ptr<ObjectContext> context = m_context.lock())
        context->objectDidChange(this);
    return true;
}

QStringList ManagedObject::changedKeys() const
{
    QStringList keys;
    for (int i = 0; i < m_values.size(); ++i) {
        if (isChanged(i))
            keys.append(m_entity->propertyName(i));
    }
    return keys;
}

QVariant ManagedObject::committedValue(const QString &key) const
{
    const int index = m_entity ? m_entity->propertyIndex(key) : -1;
    return index < 0 ? QVariant() : m_committed[index];
}

ManagedObjectPtr ManagedObject::object(const QString &key, KesErrorPtr *error) const
{
    const int index = indexForKey(key, true);
    if (index < 0) {
        failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                        format("%@ has no to-one relationship %@.", entityName(), key)));
        return nullptr;
    }
    const QVariant &value = m_values[index];
    // Nil is no failure: the error is left untouched, which is how a caller tells it from a failed
    // lookup.
    if (!value.isValid())
        return nullptr;
    const std::shared_ptr<ObjectContext> context = m_context.lock();
    if (!context) {
        failStore(error, makeStoreError(StoreErrorCode::NotOpen, format("%@ no longer belongs to a context.",
                                                                        m_objectID.description())));
        return nullptr;
    }
    return context->existingObject(value.value<ManagedObjectID>(), error);
}

bool ManagedObject::setObject(const QString &key, const ManagedObjectPtr &destination)
{
    const int index = indexForKey(key, true);
    if (index < 0) {
        logError(format("%@ has no to-one relationship %@.", entityName(), key));
        return false;
    }
    if (destination) {
        const RelationshipDescription &relationship = m_entity->relationshipAt(index);
        if (destination->entityName() != relationship.destinationEntity) {
            logError(format("%@.%@ takes %@ objects, not %@.", entityName(), key,
                            relationship.destinationEntity, destination->entityName()));
            return false;
        }
        // Two detached objects both have a null context and would compare equal, hence the second
        // test.
        if (destination->context() != context() || !context()) {
            logError(format("%@.%@ cannot name an object of another context.", entityName(), key));
            return false;
        }
    }
    return setValueAt(index, destination ? QVariant::fromValue(destination->objectID()) : QVariant());
}

QList<ManagedObjectPtr> ManagedObject::objects(const QString &key, KesErrorPtr *error) const
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || !relationship->toMany) {
        failStore(error, makeStoreError(StoreErrorCode::InvalidRequest,
                                        format("%@ has no to-many relationship %@.", entityName(), key)));
        return {};
    }
    const std::shared_ptr<ObjectContext> context = m_context.lock();
    if (!context) {
        failStore(error, makeStoreError(StoreErrorCode::NotOpen, format("%@ no longer belongs to a context.",
                                                                        m_objectID.description())));
        return {};
    }
    FetchRequest request(relationship->destinationEntity);
    request.setPredicate(StorePredicate::compare(relationship->inverseName, StorePredicate::Operator::Equal,
                                                 QVariant::fromValue(m_objectID)));
    // A failed fetch and a fetch without matches both give an empty list, so only the error tells
    // them apart.
    return context->fetch(request, error).value_or(QList<ManagedObjectPtr>());
}

bool ManagedObject::addObject(const QString &key, const ManagedObjectPtr &destination)
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || !relationship->toMany || !destination) {
        logError(
            format("%@ has no to-many relationship %@, or nothing was given to add.", entityName(), key));
        return false;
    }
    // The destination is the object that gets marked as changed, not this one. Its inverse holds a
    // single ID, so adding it here takes it away from the row it named before. shared_from_this()
    // needs this object to be owned by a shared_ptr.
    return destination->setObject(relationship->inverseName, shared_from_this());
}

bool ManagedObject::removeObject(const QString &key, const ManagedObjectPtr &destination)
{
    const RelationshipDescription *relationship = m_entity ? m_entity->relationship(key) : nullptr;
    if (!relationship || !relationship->toMany || !destination) {
        logError(
            format("%@ has no to-many relationship %@, or nothing was given to remove.", entityName(), key));
        return false;
    }
    // A destination that names another row is already absent from this relationship; clearing its
    // inverse would remove it from that other row's.
    if (destination->value(relationship->inverseName).value<ManagedObjectID>() != m_objectID)
        return true;
    return destination->setObject(relationship->inverseName, nullptr);
}

// The typed readers turn nil into the type's default, such as a null string, false, 0 or a null
// DecimalNumber. Code that must tell nil from false or 0 has to check the validity of value().
QString ManagedObject::stringValue(const QString &key) const
{
    return value(key).toString();
}

bool ManagedObject::boolValue(const QString &key) const
{
    return value(key).toBool();
}

qint32 ManagedObject::int32Value(const QString &key) const
{
    return value(key).toInt();
}

qint64 ManagedObject::int64Value(const QString &key) const
{
    return value(key).toLongLong();
}

DecimalNumber ManagedObject::decimalValue(const QString &key) const
{
    return value(key).value<DecimalNumber>();
}

QDateTime ManagedObject::dateValue(const QString &key) const
{
    return value(key).toDateTime();
}

QByteArray ManagedObject::dataValue(const QString &key) const
{
    return value(key).toByteArray();
}

std::optional<QVariantMap> ManagedObject::dictionaryValue(const QString &key) const
{
    const QVariant stored = value(key);
    // Nil and an empty dictionary stay distinct: nullopt against an empty map.
    if (!stored.isValid())
        return std::nullopt;
    return stored.toMap();
}

} // namespace platform
