#include "Platform/a11ystatus/AccessibilityStatus.h"

#include "Platform/a11ystatus/linux/DBusAccessibilityStatus.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_statusMutex;
std::shared_ptr<AccessibilityStatus> &installedStatus()
{
    static auto *status = new std::shared_ptr<AccessibilityStatus>(); // leaked: used until exit
    return *status;
}
} // namespace

AccessibilityStatus::~AccessibilityStatus() = default;

std::shared_ptr<AccessibilityStatus> AccessibilityStatus::shared()
{
    std::lock_guard lock(g_statusMutex);
    auto &status = installedStatus();
    if (!status)
        status = std::make_shared<DBusAccessibilityStatus>();
    return status;
}

void AccessibilityStatus::setShared(std::shared_ptr<AccessibilityStatus> status)
{
    std::lock_guard lock(g_statusMutex);
    installedStatus() = std::move(status);
}

} // namespace platform
