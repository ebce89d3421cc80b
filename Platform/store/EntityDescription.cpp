/*
 * Numbers an entity's stored properties once, at construction, then answers lookups by name and
 * makes row objects. Attributes take the first indexes and to-one relationships the following
 * ones, an order that the header's index accessors and ManagedObject's value lists rely on.
 */
#include "Platform/store/EntityDescription.h"

#include "Platform/store/ManagedObject.h"

namespace platform {

EntityDescription::EntityDescription(QString name, QList<AttributeDescription> attributes,
                                     QList<RelationshipDescription> relationships, Factory factory,
                                     QList<QStringList> compoundIndexes)
    : m_name(std::move(name)), m_attributes(std::move(attributes)), m_relationships(std::move(relationships)),
      m_factory(std::move(factory)), m_compoundIndexes(std::move(compoundIndexes))
{
    for (const AttributeDescription &attribute : std::as_const(m_attributes)) {
        m_propertyIndexes.insert(attribute.name, static_cast<int>(m_propertyNames.size()));
        m_propertyNames.append(attribute.name);
    }
    for (qsizetype i = 0; i < m_relationships.size(); ++i) {
        const RelationshipDescription &relationship = m_relationships[i];
        if (relationship.toMany)
            continue;
        // With two attributes and the relationships children (to-many) and parent (to-one), parent
        // gets index 2 and m_toOneIndexes is [1], so relationshipAt(2) reads m_relationships[1].
        m_propertyIndexes.insert(relationship.name, static_cast<int>(m_propertyNames.size()));
        m_propertyNames.append(relationship.name);
        m_toOneIndexes.append(i);
    }
}

// The result points into this description's own list and must not outlive it; null for an unknown
// key.
const AttributeDescription *EntityDescription::attribute(const QString &key) const
{
    for (const AttributeDescription &attribute : m_attributes) {
        if (attribute.name == key)
            return &attribute;
    }
    return nullptr;
}

const RelationshipDescription *EntityDescription::relationship(const QString &key) const
{
    for (const RelationshipDescription &relationship : m_relationships) {
        if (relationship.name == key)
            return &relationship;
    }
    return nullptr;
}

std::shared_ptr<ManagedObject> EntityDescription::instantiate() const
{
    return m_factory ? m_factory() : std::make_shared<ManagedObject>();
}

} // namespace platform
