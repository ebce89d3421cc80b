#pragma once

// A compositor that tests start and stop by hand, as a compositing manager would come and go.

#include "Platform/compositor/Compositor.h"
#include "Platform/foundation/HandlerList.h"

namespace platform {

class FakeCompositor final : public Compositor {
public:
    explicit FakeCompositor(bool running = true) : m_running(running) {}

    bool isRunning() override { return m_running; }
    int addObserver(Handler handler) override;
    void removeObserver(int token) override { m_handlers.remove(token); }

    /// Changes the state and, when it differs, calls the observers.
    void setRunning(bool running);
    int observerCount() const { return m_handlers.count(); }

private:
    bool m_running;
    HandlerList m_handlers;
};

} // namespace platform
