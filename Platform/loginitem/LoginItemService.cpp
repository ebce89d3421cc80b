#include "Platform/loginitem/LoginItemService.h"

#include "Platform/loginitem/linux/AutostartLoginItem.h"

#include <QCoreApplication>

#include <mutex>

namespace platform {

namespace {
std::mutex g_serviceMutex;
std::shared_ptr<LoginItemService> &installedService()
{
    static auto *service = new std::shared_ptr<LoginItemService>(); // leaked: used until exit
    return *service;
}
} // namespace

LoginItemService::~LoginItemService() = default;

std::shared_ptr<LoginItemService> LoginItemService::shared()
{
    std::lock_guard lock(g_serviceMutex);
    auto &service = installedService();
    if (!service) {
        service = std::make_shared<AutostartLoginItem>(QStringLiteral("com.harrowind.kestrix"),
                                                       QStringLiteral("Kestrix"),
                                                       QCoreApplication::applicationFilePath());
    }
    return service;
}

void LoginItemService::setShared(std::shared_ptr<LoginItemService> service)
{
    std::lock_guard lock(g_serviceMutex);
    installedService() = std::move(service);
}

} // namespace platform
