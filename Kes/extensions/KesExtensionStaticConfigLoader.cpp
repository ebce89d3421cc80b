#include "Kes/extensions/KesExtensionStaticConfigLoader.h"

#include <mutex>

namespace {

std::mutex &sharedMutex()
{
    static auto *mutex = new std::mutex; // leaked: read until exit
    return *mutex;
}

std::shared_ptr<KesExtensionStaticConfigLoader> &sharedLoader()
{
    static auto *loader = new std::shared_ptr<KesExtensionStaticConfigLoader>;
    return *loader;
}

} // namespace

KesExtensionStaticConfigLoader::~KesExtensionStaticConfigLoader() = default;

std::shared_ptr<KesExtensionStaticConfigLoader> KesExtensionStaticConfigLoader::shared()
{
    std::lock_guard lock(sharedMutex());
    return sharedLoader();
}

void KesExtensionStaticConfigLoader::setShared(std::shared_ptr<KesExtensionStaticConfigLoader> loader)
{
    std::lock_guard lock(sharedMutex());
    sharedLoader() = std::move(loader);
}
