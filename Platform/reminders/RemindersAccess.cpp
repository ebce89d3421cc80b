#include "Platform/reminders/RemindersAccess.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/reminders/linux/UnavailableRemindersAccess.h"

namespace platform {

namespace {
InstalledInstance<RemindersAccess> &installed()
{
    static auto *slot = new InstalledInstance<RemindersAccess>(
        []() -> std::shared_ptr<RemindersAccess> { return std::make_shared<UnavailableRemindersAccess>(); });
    return *slot;
}
} // namespace

RemindersAccess::~RemindersAccess() = default;

std::shared_ptr<RemindersAccess> RemindersAccess::shared()
{
    return installed().get();
}

void RemindersAccess::setShared(std::shared_ptr<RemindersAccess> access)
{
    installed().set(std::move(access));
}

} // namespace platform
