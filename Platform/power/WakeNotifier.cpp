#include "Platform/power/WakeNotifier.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/power/linux/LogindWakeNotifier.h"

namespace platform {

namespace {
InstalledInstance<WakeNotifier> &installed()
{
    static auto *slot = new InstalledInstance<WakeNotifier>(
        []() -> std::shared_ptr<WakeNotifier> { return std::make_shared<LogindWakeNotifier>(); });
    return *slot;
}
} // namespace

WakeNotifier::~WakeNotifier() = default;

std::shared_ptr<WakeNotifier> WakeNotifier::shared()
{
    return installed().get();
}

void WakeNotifier::setShared(std::shared_ptr<WakeNotifier> notifier)
{
    installed().set(std::move(notifier));
}

} // namespace platform
