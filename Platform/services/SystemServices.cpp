#include "Platform/services/SystemServices.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/services/linux/UnavailableSystemServices.h"

namespace platform {

namespace {
InstalledInstance<SystemServices> &installed()
{
    static auto *slot = new InstalledInstance<SystemServices>(
        []() -> std::shared_ptr<SystemServices> { return std::make_shared<UnavailableSystemServices>(); });
    return *slot;
}
} // namespace

SystemServices::~SystemServices() = default;

std::shared_ptr<SystemServices> SystemServices::shared()
{
    return installed().get();
}

void SystemServices::setShared(std::shared_ptr<SystemServices> services)
{
    installed().set(std::move(services));
}

} // namespace platform
