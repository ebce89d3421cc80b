#include "Kes/actions/perform/KesAutomationPermissionAsk.h"

void KesAutomationPermissionAsk::finish(bool granted)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return;
        m_done = true;
        m_granted = granted;
    }
    m_answered.notify_all();
}

bool KesAutomationPermissionAsk::waitFor(double seconds, bool *granted) const
{
    std::unique_lock lock(m_mutex);
    if (!m_done && seconds > 0)
        m_answered.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_done; });
    if (!m_done)
        return false;
    if (granted)
        *granted = m_granted;
    return true;
}
