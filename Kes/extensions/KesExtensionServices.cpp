#include "Kes/extensions/KesExtensionServices.h"

#include <mutex>

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<const KesExtensionServices> services;
};

// Leaked: script queues may ask for the services until the process exits.
Slot &slot()
{
    static auto *instance = new Slot;
    return *instance;
}

} // namespace

KesExtensionServices::~KesExtensionServices() = default;

std::shared_ptr<const KesExtensionServices> KesExtensionServices::shared()
{
    std::lock_guard lock(slot().mutex);
    return slot().services;
}

void KesExtensionServices::setShared(std::shared_ptr<const KesExtensionServices> services)
{
    std::lock_guard lock(slot().mutex);
    slot().services = std::move(services);
}
