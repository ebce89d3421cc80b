#include "Kes/actions/core/KesCancellationToken.h"

#include <utility>

void KesCancellationToken::cancel()
{
    std::optional<std::vector<Handler>> handlers;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.exchange(true);
        handlers.swap(m_handlers);
    }
    if (!handlers)
        return;
    for (const Handler &handler : *handlers)
        handler();
}

void KesCancellationToken::onCancel(Handler handler)
{
    if (!handler)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled.load()) {
            if (!m_handlers)
                m_handlers.emplace();
            m_handlers->push_back(std::move(handler));
            return;
        }
    }
    handler();
}
