#include "Platform/services/fake/FakeSystemServices.h"

namespace platform {

void FakeSystemServices::addService(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_names.insert(name);
}

QList<std::pair<QString, QVariantMap>> FakeSystemServices::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FakeSystemServices::performService(const QString &name, const QVariantMap &content)
{
    std::lock_guard lock(m_mutex);
    m_requests.append({name, content});
    return m_names.contains(name);
}

} // namespace platform
