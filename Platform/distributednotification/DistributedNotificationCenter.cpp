/*
 * Holds the process-wide notification center behind shared() and setShared(). The D-Bus
 * implementation is created when shared() is called with nothing installed, and callers keep their
 * center alive through the shared pointer they receive.
 */
#include "Platform/distributednotification/DistributedNotificationCenter.h"

#include "Platform/distributednotification/linux/DBusDistributedNotificationCenter.h"
#include "Platform/foundation/InstalledInstance.h"

namespace platform {

namespace {
InstalledInstance<DistributedNotificationCenter> &installed()
{
    // A local static is initialised once, even when several threads arrive here first.
    static auto *slot = new InstalledInstance<DistributedNotificationCenter>(
        []() -> std::shared_ptr<DistributedNotificationCenter> {
            return std::make_shared<DBusDistributedNotificationCenter>();
        });
    return *slot;
}
} // namespace

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

std::shared_ptr<DistributedNotificationCenter> DistributedNotificationCenter::shared()
{
    return installed().get();
}

void DistributedNotificationCenter::setShared(std::shared_ptr<DistributedNotificationCenter> center)
{
    installed().set(std::move(center));
}

} // namespace platform
