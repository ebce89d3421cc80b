#include "XVKit/XVFlagCache.h"

bool XVFlagCache::raiseFlagForKey(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    return m_flags[key].tryRaise();
}

void XVFlagCache::lowerFlagForKey(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_flags.find(key);
    if (it != m_flags.end())
        it->lower();
}

void XVFlagCache::discardFlagIfNotRaised(const QString &key)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_flags.constFind(key);
    if (it != m_flags.constEnd() && !it->on())
        m_flags.erase(it);
}

bool XVFlagCache::hasFlagForKey(const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    return m_flags.contains(key);
}
