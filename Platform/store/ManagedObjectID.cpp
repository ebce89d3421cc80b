/*
 * Builds row identities in two forms, one numbered by the stored row and one by a process-wide
 * counter, and prints either for logs.
 */
#include "Platform/store/ManagedObjectID.h"

#include <atomic>

namespace platform {

ManagedObjectID ManagedObjectID::permanent(QString entityName, qint64 rowId)
{
    ManagedObjectID id;
    id.m_entityName = std::move(entityName);
    id.m_rowId = rowId;
    return id;
}

ManagedObjectID ManagedObjectID::temporary(QString entityName)
{
    // Starts at 1 because zero marks an identity that is not temporary; relaxed order suffices for
    // unique numbers.
    static std::atomic<quint64> next{1};
    ManagedObjectID id;
    id.m_entityName = std::move(entityName);
    id.m_temporaryNumber = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

QString ManagedObjectID::description() const
{
    if (isNull())
        return QStringLiteral("(null)");
    return isTemporary() ? QStringLiteral("%1/t%2").arg(m_entityName).arg(m_temporaryNumber)
                         : QStringLiteral("%1/p%2").arg(m_entityName).arg(m_rowId);
}

} // namespace platform
