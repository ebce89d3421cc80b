/*
 * Records each notification and then calls the matching handlers directly from post(), without a
 * bus or an event loop.
 */
#include "Platform/distributednotification/fake/FakeDistributedNotificationCenter.h"

#include <vector>

namespace platform {

bool FakeDistributedNotificationCenter::post(const QString &name, const QString &object)
{
    m_posted.append({name, object});
    // The handlers are copied out before the first call, since one that adds or removes observers
    // would otherwise change the map during the walk.
    std::vector<Handler> handlers;
    for (const auto &[token, observer] : m_observers)
        if (observer.first == name)
            handlers.push_back(observer.second);
    for (const Handler &handler : handlers)
        handler(object);
    return true;
}

int FakeDistributedNotificationCenter::addObserver(const QString &name, Handler handler)
{
    if (!handler)
        return 0;
    const int token = m_nextToken++;
    m_observers[token] = {name, std::move(handler)};
    return token;
}

void FakeDistributedNotificationCenter::removeObserver(int token)
{
    m_observers.erase(token);
}

} // namespace platform
