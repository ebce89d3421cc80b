/*
 * Stores the state a test sets before telling the observers, so their handlers read the new value.
 */
#include "Platform/compositor/fake/FakeCompositor.h"

namespace platform {

int FakeCompositor::addObserver(Handler handler)
{
    return m_handlers.add(std::move(handler));
}

void FakeCompositor::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    m_handlers.notifyAll();
}

} // namespace platform
