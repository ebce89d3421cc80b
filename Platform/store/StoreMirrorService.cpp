/*
 * Holds one shared service pointer for the whole process, which installed() copies out and
 * install() replaces under the same mutex.
 */
#include "Platform/store/StoreMirrorService.h"

#include <mutex>

namespace platform {

namespace {

std::mutex &serviceMutex()
{
    static auto *mutex = new std::mutex; // process-wide, never destroyed
    return *mutex;
}

std::shared_ptr<StoreMirrorService> &serviceSlot()
{
    static auto *slot = new std::shared_ptr<StoreMirrorService>;
    return *slot;
}

} // namespace

StoreMirrorService::~StoreMirrorService() = default;

std::shared_ptr<StoreMirrorService> StoreMirrorService::installed()
{
    std::lock_guard lock(serviceMutex());
    // The copy is made under the lock and keeps the service alive if another is installed
    // meanwhile.
    return serviceSlot();
}

void StoreMirrorService::install(std::shared_ptr<StoreMirrorService> service)
{
    std::lock_guard lock(serviceMutex());
    serviceSlot() = std::move(service);
}

} // namespace platform
