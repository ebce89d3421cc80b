#pragma once

// The observers of one platform event, by token: an observer may remove itself, or another one, while
// the list is being notified. Not thread-safe: each owner notifies on the thread it registers on.

#include <functional>
#include <map>

namespace platform {

class HandlerList {
public:
    using Handler = std::function<void()>;

    /// The token to remove it with; never 0, so 0 can stand for "not registered".
    int add(Handler handler);
    void remove(int token);
    /// Calls each handler registered when the walk starts, in registration order; one removed by an
    /// earlier handler during the walk is skipped.
    void notifyAll() const;
    int count() const { return static_cast<int>(m_handlers.size()); }

private:
    std::map<int, Handler> m_handlers;
    int m_nextToken = 1;
};

} // namespace platform
