/*
 * Stores handlers under rising tokens, so the map's order is the order of registration.
 * notifyAll() walks a snapshot of the tokens and looks each one up again before its call; a
 * handler added during the walk waits for the next one.
 */
#include "Platform/foundation/HandlerList.h"

#include <vector>

namespace platform {

int HandlerList::add(Handler handler)
{
    const int token = m_nextToken++;
    m_handlers.emplace(token, std::move(handler));
    return token;
}

void HandlerList::remove(int token)
{
    m_handlers.erase(token);
}

void HandlerList::notifyAll() const
{
    std::vector<int> tokens;
    tokens.reserve(m_handlers.size());
    for (const auto &[token, handler] : m_handlers)
        tokens.push_back(token);
    for (const int token : tokens) {
        const auto it = m_handlers.find(token);
        if (it == m_handlers.end())
            continue;
        // A copy: the handler may remove itself while it runs.
        const Handler handler = it->second;
        handler();
    }
}

} // namespace platform
