#include "Platform/loginitem/fake/FakeLoginItemService.h"

namespace platform {

bool FakeLoginItemService::isEnabled()
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

bool FakeLoginItemService::registerItem(KesErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("register"));
    if (m_registerError) {
        if (error)
            *error = m_registerError;
        return false;
    }
    m_enabled = true;
    return true;
}

bool FakeLoginItemService::unregisterItem(KesErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("unregister"));
    if (m_unregisterError) {
        if (error)
            *error = m_unregisterError;
        return false;
    }
    m_enabled = false;
    return true;
}

void FakeLoginItemService::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

void FakeLoginItemService::setRegisterError(KesErrorPtr error)
{
    std::lock_guard lock(m_mutex);
    m_registerError = std::move(error);
}

void FakeLoginItemService::setUnregisterError(KesErrorPtr error)
{
    std::lock_guard lock(m_mutex);
    m_unregisterError = std::move(error);
}

QStringList FakeLoginItemService::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace platform
