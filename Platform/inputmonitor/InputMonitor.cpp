#include "Platform/inputmonitor/InputMonitor.h"

#include "Platform/inputmonitor/linux/XInputMonitor.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_monitorMutex;
std::shared_ptr<InputMonitor> &installedMonitor()
{
    static auto *monitor = new std::shared_ptr<InputMonitor>(); // leaked: its thread may outlive statics
    return *monitor;
}
} // namespace

InputMonitor::~InputMonitor() = default;

std::shared_ptr<InputMonitor> InputMonitor::shared()
{
    std::lock_guard lock(g_monitorMutex);
    auto &monitor = installedMonitor();
    if (!monitor)
        monitor = std::make_shared<XInputMonitor>();
    return monitor;
}

void InputMonitor::setShared(std::shared_ptr<InputMonitor> monitor)
{
    std::lock_guard lock(g_monitorMutex);
    installedMonitor() = std::move(monitor);
}

} // namespace platform
