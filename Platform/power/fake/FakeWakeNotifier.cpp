#include "Platform/power/fake/FakeWakeNotifier.h"

namespace platform {

int FakeWakeNotifier::addWakeObserver(Handler handler)
{
    if (!m_available)
        return 0;
    return m_handlers.add(std::move(handler));
}

void FakeWakeNotifier::removeWakeObserver(int token)
{
    m_handlers.remove(token);
}

void FakeWakeNotifier::wake()
{
    m_handlers.notifyAll();
}

} // namespace platform
