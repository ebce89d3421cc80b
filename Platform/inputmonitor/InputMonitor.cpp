#include "Platform/inputmonitor/InputMonitor.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/inputmonitor/linux/XInputMonitor.h"

namespace platform {

namespace {
InstalledInstance<InputMonitor> &installed()
{
    static auto *slot = new InstalledInstance<InputMonitor>(
        []() -> std::shared_ptr<InputMonitor> { return std::make_shared<XInputMonitor>(); });
    return *slot;
}
} // namespace

InputMonitor::~InputMonitor() = default;

std::shared_ptr<InputMonitor> InputMonitor::shared()
{
    return installed().get();
}

void InputMonitor::setShared(std::shared_ptr<InputMonitor> monitor)
{
    installed().set(std::move(monitor));
}

} // namespace platform
