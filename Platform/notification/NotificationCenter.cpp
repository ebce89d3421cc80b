#include "Platform/notification/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static auto *center = new NotificationCenter(); // leaked: posts may come from any thread until exit
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, const void *object,
                                                          Observer observer)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    m_entries.push_back({token, name, object, std::make_shared<Observer>(std::move(observer)),
                         std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.token == token; });
    if (it != m_entries.end()) {
        it->alive->store(false);
        m_entries.erase(it);
    }
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    std::vector<Entry> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &e : m_entries) {
            if ((e.name.isEmpty() || e.name == name) && (!e.object || e.object == object))
                matching.push_back(e);
        }
    }
    // Called outside the lock so that observers may post, add or remove observers themselves.
    const Notification note{name, object, userInfo};
    for (const Entry &e : matching) {
        if (e.alive->load())
            (*e.observer)(note);
    }
}

NotificationObservation::NotificationObservation(const QString &name, const void *object,
                                                 NotificationCenter::Observer observer,
                                                 NotificationCenter &center)
    : m_center(&center), m_token(center.addObserver(name, object, std::move(observer)))
{}

NotificationObservation::~NotificationObservation()
{
    reset();
}

NotificationObservation::NotificationObservation(NotificationObservation &&other) noexcept
    : m_center(other.m_center), m_token(other.m_token)
{
    other.m_center = nullptr;
    other.m_token = 0;
}

NotificationObservation &NotificationObservation::operator=(NotificationObservation &&other) noexcept
{
    if (this != &other) {
        reset();
        m_center = other.m_center;
        m_token = other.m_token;
        other.m_center = nullptr;
        other.m_token = 0;
    }
    return *this;
}

void NotificationObservation::reset()
{
    if (m_center)
        m_center->removeObserver(m_token);
    m_center = nullptr;
    m_token = 0;
}

} // namespace platform
