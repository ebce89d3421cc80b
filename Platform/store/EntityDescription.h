#pragma once

// One entity of a store model: its attributes and relationships as the store keeps them (one table per
// entity, one column per attribute and per to-one relationship), and the class its rows are made as.
// A to-many relationship is never stored: it is the set of destination rows whose to-one inverse names
// the row, so the two sides can never disagree.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace platform {

class ManagedObject;

enum class AttributeType {
    String,     ///< QString; a null QString is nil
    Boolean,    ///< bool
    Integer32,  ///< qint32
    Integer64,  ///< qint64
    Decimal,    ///< DecimalNumber; the null value is nil
    Date,       ///< QDateTime in UTC, to the millisecond; an invalid date is nil
    Binary,     ///< QByteArray; a null array is nil
    Dictionary, ///< QVariantMap of property-list values, kept as a binary property list
};

/// What deleting a row does to the rows its relationship reaches.
enum class DeleteRule {
    Nullify, ///< they stay; their inverse no longer names the deleted row
    Cascade, ///< they are deleted with it
};

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::String;
    /// The value a new row starts with; invalid for nil.
    QVariant defaultValue;
    /// Whether the store keeps an index on it.
    bool indexed = false;
};

struct RelationshipDescription {
    QString name;
    QString destinationEntity;
    QString inverseName;
    bool toMany = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    EntityDescription(QString name, QList<AttributeDescription> attributes,
                      QList<RelationshipDescription> relationships = {}, Factory factory = {},
                      QList<QStringList> compoundIndexes = {});

    /// An entity whose rows are made as T (a ManagedObject subclass with a default constructor).
    template <typename T>
    static EntityDescription of(QString name, QList<AttributeDescription> attributes,
                                QList<RelationshipDescription> relationships = {},
                                QList<QStringList> compoundIndexes = {})
    {
        return EntityDescription(
            std::move(name), std::move(attributes), std::move(relationships),
            [] { return std::make_shared<T>(); }, std::move(compoundIndexes));
    }

    const QString &name() const { return m_name; }
    const QList<AttributeDescription> &attributes() const { return m_attributes; }
    const QList<RelationshipDescription> &relationships() const { return m_relationships; }
    /// Keys of indexes over more than one column, beside the single-attribute ones.
    const QList<QStringList> &compoundIndexes() const { return m_compoundIndexes; }

    const AttributeDescription *attribute(const QString &key) const;
    const RelationshipDescription *relationship(const QString &key) const;

    /// The stored properties: the attributes, then the to-one relationships, in declaration order.
    int propertyCount() const { return static_cast<int>(m_propertyNames.size()); }
    /// The index of a stored property, or -1 (also for to-many relationships).
    int propertyIndex(const QString &key) const { return m_propertyIndexes.value(key, -1); }
    const QString &propertyName(int index) const { return m_propertyNames[index]; }
    /// Whether the stored property at the index is a to-one relationship.
    bool isRelationshipIndex(int index) const { return index >= m_attributes.size(); }
    const AttributeDescription &attributeAt(int index) const { return m_attributes[index]; }
    const RelationshipDescription &relationshipAt(int index) const
    {
        return m_relationships[m_toOneIndexes[index - m_attributes.size()]];
    }

    /// A new, unbound object of the entity's class (a plain ManagedObject without a factory).
    std::shared_ptr<ManagedObject> instantiate() const;

private:
    QString m_name;
    QList<AttributeDescription> m_attributes;
    QList<RelationshipDescription> m_relationships;
    Factory m_factory;
    QList<QStringList> m_compoundIndexes;
    QStringList m_propertyNames;
    QList<qsizetype> m_toOneIndexes; ///< positions in m_relationships, so copies stay valid
    QHash<QString, int> m_propertyIndexes;
};

} // namespace platform
