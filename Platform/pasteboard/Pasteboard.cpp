#include "Platform/pasteboard/Pasteboard.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/pasteboard/linux/X11Pasteboard.h"

#include <thread>

namespace platform {

namespace {
InstalledInstance<Pasteboard> &installed()
{
    static auto *slot = new InstalledInstance<Pasteboard>(
        []() -> std::shared_ptr<Pasteboard> { return X11Pasteboard::sharedAgent(); });
    return *slot;
}
} // namespace

Pasteboard::~Pasteboard() = default;

bool Pasteboard::chargeReadBudget(qint64 bytes)
{
    qint64 left = m_readBudget.load();
    for (;;) {
        if (left < 0)
            return true;
        if (bytes > left) {
            m_readBudgetExceeded.store(true);
            return false;
        }
        if (m_readBudget.compare_exchange_weak(left, left - bytes))
            return true;
    }
}

void Pasteboard::pause(std::chrono::nanoseconds duration)
{
    std::this_thread::sleep_for(duration);
}

std::shared_ptr<Pasteboard> Pasteboard::shared()
{
    return installed().get();
}

void Pasteboard::setShared(std::shared_ptr<Pasteboard> pasteboard)
{
    installed().set(std::move(pasteboard));
}

} // namespace platform
