#include "Kes/actions/services/KesSharingServices.h"

#include <mutex>

namespace {

class NoSharingServices final : public KesSharingServices {
public:
    bool isAvailable() const override { return false; }
    ServicePtr serviceNamed(const QString &) const override { return nullptr; }
    ServicePtr composeMessageService() const override { return nullptr; }
};

std::mutex &servicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KesSharingServices> &installed()
{
    static auto *services = new std::shared_ptr<KesSharingServices>;
    return *services;
}

} // namespace

KesSharingServices::Service::~Service() = default;
KesSharingServices::~KesSharingServices() = default;

std::shared_ptr<KesSharingServices> KesSharingServices::shared()
{
    std::lock_guard lock(servicesMutex());
    // Checked at every call, not just the first, because setShared may have stored null; the next
    // caller then gets a fresh default. Callers holding an earlier pointer keep that instance.
    if (!installed())
        installed() = std::make_shared<NoSharingServices>();
    return installed();
}

void KesSharingServices::setShared(std::shared_ptr<KesSharingServices> services)
{
    std::lock_guard lock(servicesMutex());
    installed() = std::move(services);
}
