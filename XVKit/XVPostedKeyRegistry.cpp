#include "XVKit/XVPostedKeyRegistry.h"

XVPostedKeyRegistry::XVPostedKeyRegistry(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
}

XVPostedKeyRegistry &XVPostedKeyRegistry::shared()
{
    static auto *registry = new XVPostedKeyRegistry; // leaked: posting threads use it until exit
    return *registry;
}

void XVPostedKeyRegistry::recordPosted(const platform::KeyEvent &event)
{
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    expireLocked(now);
    if (m_posted.size() >= Capacity)
        m_posted.pop_front();
    m_posted.push_back({event.keyCode, event.keyDown, now});
}

bool XVPostedKeyRegistry::claim(const platform::KeyEvent &event)
{
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    expireLocked(now);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (it->keyCode == event.keyCode && it->keyDown == event.keyDown) {
            m_posted.erase(it);
            return true;
        }
    }
    return false;
}

void XVPostedKeyRegistry::clear()
{
    std::lock_guard lock(m_mutex);
    m_posted.clear();
}

void XVPostedKeyRegistry::expireLocked(std::chrono::steady_clock::time_point now)
{
    while (!m_posted.empty() && now - m_posted.front().at > MatchWindow)
        m_posted.pop_front();
}
