#pragma once

// A row as a context hands it out: one object per row and context, with the row's stored properties,
// the changes made to them since the last save, and its relationships. Entity classes (KesdPackage and
// the others) derive from it and add typed accessors. An object belongs to the context that made or
// fetched it and is used on that context's queue only.
//
// A to-many relationship is read from the other side: `objects("children")` fetches the rows whose
// "parent" names this one (unsaved changes included), and addObject() / removeObject() set that side.

#include "Platform/foundation/KesError.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/EntityDescription.h"
#include "Platform/store/ManagedObjectID.h"
#include "Platform/store/StoreModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

class ObjectContext;
class ManagedObject;
using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    ManagedObject();
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject &) = delete;
    ManagedObject &operator=(const ManagedObject &) = delete;

    /// The entity; never null for an object a context handed out.
    const EntityDescription *entity() const { return m_entity; }
    QString entityName() const;
    const ManagedObjectID &objectID() const { return m_objectID; }
    /// The row's identity across stores, made when the object was inserted.
    const QString &globalIdentifier() const { return m_globalIdentifier; }
    /// The owning context; null once the object was deleted and saved, rolled back out of existence,
    /// deleted by another connection, or its context is gone.
    std::shared_ptr<ObjectContext> context() const { return m_context.lock(); }

    bool isInserted() const { return m_inserted; }
    bool isDeleted() const { return m_deleted; }
    /// Has stored properties that differ from the row's (and is neither inserted nor deleted).
    bool isUpdated() const { return !m_inserted && !m_deleted && m_changedCount > 0; }
    bool hasChanges() const { return m_inserted || m_deleted || m_changedCount > 0; }

    /// An attribute's value (invalid for nil), or a to-one relationship's ManagedObjectID.
    QVariant value(const QString &key) const;
    /// Sets an attribute, converting the value to its type. False (and logged) for an unknown key, a
    /// relationship or a value that does not fit; nothing changes then.
    bool setValue(const QString &key, const QVariant &value);
    /// The changed stored properties, by name, with their new values.
    QStringList changedKeys() const;
    /// The value as last fetched or saved.
    QVariant committedValue(const QString &key) const;

    /// A to-one relationship's destination, fetched when not in the context yet; null for nil.
    ManagedObjectPtr object(const QString &key, KesErrorPtr *error = nullptr) const;
    /// Sets a to-one relationship to an object of the same context (nullptr: nil).
    bool setObject(const QString &key, const ManagedObjectPtr &destination);
    /// A to-many relationship's destinations, unordered (in storage order); empty with an error when
    /// the fetch failed.
    QList<ManagedObjectPtr> objects(const QString &key, KesErrorPtr *error = nullptr) const;
    /// Adds the destination to a to-many relationship (sets its inverse to this object).
    bool addObject(const QString &key, const ManagedObjectPtr &destination);
    /// Removes it (sets its inverse to nil when the inverse names this object).
    bool removeObject(const QString &key, const ManagedObjectPtr &destination);

    /// The stored property at an index of the entity (see EntityDescription::propertyIndex).
    const QVariant &valueAt(int index) const { return m_values[index]; }

protected:
    QString stringValue(const QString &key) const;
    bool boolValue(const QString &key) const;
    qint32 int32Value(const QString &key) const;
    qint64 int64Value(const QString &key) const;
    DecimalNumber decimalValue(const QString &key) const;
    QDateTime dateValue(const QString &key) const;
    QByteArray dataValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    template <typename T> std::shared_ptr<T> relatedObject(const QString &key) const
    {
        return std::dynamic_pointer_cast<T>(object(key));
    }
    template <typename T> QList<std::shared_ptr<T>> relatedObjects(const QString &key) const
    {
        QList<std::shared_ptr<T>> result;
        for (const ManagedObjectPtr &object : objects(key)) {
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                result.append(std::move(typed));
        }
        return result;
    }

private:
    friend class ObjectContext;

    /// Attaches the object to its context with its stored values (nil for every property when none).
    void bind(const std::shared_ptr<ObjectContext> &context, std::shared_ptr<const StoreModel> model,
              const EntityDescription *entity, ManagedObjectID id, QString globalIdentifier,
              const QList<QVariant> &values = {});
    bool isChanged(int index) const { return (m_changedMask >> index) & 1U; }
    void setChanged(int index, bool changed);
    /// Takes the stored row's values; properties changed here keep their value (the context's change
    /// wins property by property).
    void takeStoredValues(const QList<QVariant> &values);
    /// Drops every change: the values become the committed ones.
    void discardChanges();
    /// The values become the committed ones (after a save).
    void commitValues();
    void detach();
    bool setValueAt(int index, const QVariant &value);
    int indexForKey(const QString &key, bool wantRelationship) const;

    std::weak_ptr<ObjectContext> m_context;
    std::shared_ptr<const StoreModel> m_model; ///< keeps m_entity alive
    const EntityDescription *m_entity = nullptr;
    ManagedObjectID m_objectID;
    QString m_globalIdentifier;
    QList<QVariant> m_values;
    QList<QVariant> m_committed;
    quint64 m_changedMask = 0; ///< one bit per stored property (a model allows at most 64)
    int m_changedCount = 0;
    bool m_inserted = false;
    bool m_deleted = false;
};

} // namespace platform
