#include "Platform/appearance/fake/FakeColorScheme.h"

#include <vector>

namespace platform {

int FakeColorScheme::addObserver(Handler handler)
{
    const int token = m_nextToken++;
    m_handlers.emplace(token, std::move(handler));
    return token;
}

void FakeColorScheme::setPreference(Preference preference)
{
    if (preference == m_preference)
        return;
    m_preference = preference;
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
