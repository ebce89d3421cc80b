#include "Platform/compositor/fake/FakeCompositor.h"

#include <vector>

namespace platform {

int FakeCompositor::addObserver(Handler handler)
{
    const int token = m_nextToken++;
    m_handlers.emplace(token, std::move(handler));
    return token;
}

void FakeCompositor::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    std::vector<int> tokens;
    for (const auto &[token, handler] : m_handlers)
        tokens.push_back(token);
    for (const int token : tokens) {
        const auto it = m_handlers.find(token);
        if (it == m_handlers.end())
            continue;
        const Handler handler = it->second;
        handler();
    }
}

} // namespace platform
