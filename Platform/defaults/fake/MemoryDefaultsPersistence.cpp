/*
 * Holds a suite's dictionary in a member that save() replaces whole and load() and stored() hand
 * out as a copy, with the dictionary, both counters and the failure switch guarded by one mutex.
 */
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

namespace platform {

MemoryDefaultsPersistence::MemoryDefaultsPersistence(QString suiteName, QVariantMap stored)
    : m_suiteName(std::move(suiteName)), m_stored(std::move(stored))
{}

QString MemoryDefaultsPersistence::suiteName() const
{
    // Needs no lock, because the name is set in the constructor and not changed afterwards.
    return m_suiteName;
}

QVariantMap MemoryDefaultsPersistence::load()
{
    std::lock_guard lock(m_mutex);
    return m_stored;
}

bool MemoryDefaultsPersistence::save(const QVariantMap &values, KesErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    // Counted before the failure check, so after one good and one failed save the attempts are 2
    // and the saves 1.
    ++m_saveAttempts;
    if (m_failSaves) {
        if (error)
            *error = KesError::make(
                QStringLiteral("KestrixErrorDomain"), -1,
                {{KesLocalizedDescriptionKey,
                  QStringLiteral("The settings couldn't be saved because saving was made to fail.")}});
        return false;
    }
    m_stored = values;
    ++m_saveCount;
    return true;
}

QVariantMap MemoryDefaultsPersistence::stored() const
{
    std::lock_guard lock(m_mutex);
    return m_stored;
}

void MemoryDefaultsPersistence::setStored(QVariantMap values)
{
    std::lock_guard lock(m_mutex);
    // Leaves both counters alone, so contents planted here don't count as a save.
    m_stored = std::move(values);
}

int MemoryDefaultsPersistence::saveCount() const
{
    std::lock_guard lock(m_mutex);
    return m_saveCount;
}

int MemoryDefaultsPersistence::saveAttempts() const
{
    std::lock_guard lock(m_mutex);
    return m_saveAttempts;
}

void MemoryDefaultsPersistence::setFailSaves(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failSaves = fail;
}

} // namespace platform
