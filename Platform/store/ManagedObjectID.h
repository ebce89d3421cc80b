#pragma once

// The identity of a row within one store: its entity and its row number. An object inserted into a
// context and not yet saved has a temporary identity (a number unique in the process) until its save.

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

namespace platform {

class ManagedObjectID {
public:
    /// The null identity.
    ManagedObjectID() = default;
    static ManagedObjectID permanent(QString entityName, qint64 rowId);
    /// A new temporary identity, never handed out before in this process.
    static ManagedObjectID temporary(QString entityName);

    bool isNull() const { return m_entityName.isEmpty(); }
    bool isTemporary() const { return m_temporaryNumber != 0; }
    const QString &entityName() const { return m_entityName; }
    /// The row number; 0 for a temporary or null identity.
    qint64 rowId() const { return m_rowId; }
    quint64 temporaryNumber() const { return m_temporaryNumber; }

    /// "<Entity>/p<row>" or "<Entity>/t<number>", for logs.
    QString description() const;

    friend bool operator==(const ManagedObjectID &a, const ManagedObjectID &b)
    {
        return a.m_rowId == b.m_rowId && a.m_temporaryNumber == b.m_temporaryNumber &&
               a.m_entityName == b.m_entityName;
    }
    friend bool operator!=(const ManagedObjectID &a, const ManagedObjectID &b) { return !(a == b); }
    friend size_t qHash(const ManagedObjectID &id, size_t seed = 0)
    {
        return qHashMulti(seed, id.m_entityName, id.m_rowId, id.m_temporaryNumber);
    }

private:
    QString m_entityName;
    qint64 m_rowId = 0;
    quint64 m_temporaryNumber = 0;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ManagedObjectID)
