#include "Platform/a11ystatus/AccessibilityStatus.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/a11ystatus/linux/DBusAccessibilityStatus.h"

namespace platform {

namespace {
InstalledInstance<AccessibilityStatus> &installed()
{
    static auto *slot = new InstalledInstance<AccessibilityStatus>(
        []() -> std::shared_ptr<AccessibilityStatus> { return std::make_shared<DBusAccessibilityStatus>(); });
    return *slot;
}
} // namespace

AccessibilityStatus::~AccessibilityStatus() = default;

std::shared_ptr<AccessibilityStatus> AccessibilityStatus::shared()
{
    return installed().get();
}

void AccessibilityStatus::setShared(std::shared_ptr<AccessibilityStatus> status)
{
    installed().set(std::move(status));
}

} // namespace platform
