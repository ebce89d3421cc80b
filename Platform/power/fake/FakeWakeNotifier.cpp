#include "Platform/power/fake/FakeWakeNotifier.h"

#include <vector>

namespace platform {

int FakeWakeNotifier::addWakeObserver(Handler handler)
{
    if (!m_available)
        return 0;
    const int token = m_nextToken++;
    m_handlers.emplace(token, std::move(handler));
    return token;
}

void FakeWakeNotifier::removeWakeObserver(int token)
{
    m_handlers.erase(token);
}

void FakeWakeNotifier::wake()
{
    std::vector<Handler> handlers;
    for (const auto &[token, handler] : m_handlers)
        handlers.push_back(handler);
    for (const Handler &handler : handlers)
        handler();
}

} // namespace platform
