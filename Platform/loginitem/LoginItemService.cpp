#include "Platform/loginitem/LoginItemService.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/loginitem/linux/AutostartLoginItem.h"

#include <QCoreApplication>

namespace platform {

namespace {
InstalledInstance<LoginItemService> &installed()
{
    static auto *slot = new InstalledInstance<LoginItemService>([]() -> std::shared_ptr<LoginItemService> {
        return std::make_shared<AutostartLoginItem>(QStringLiteral("com.harrowind.kestrix"),
                                                    QStringLiteral("Kestrix"),
                                                    QCoreApplication::applicationFilePath());
    });
    return *slot;
}
} // namespace

LoginItemService::~LoginItemService() = default;

std::shared_ptr<LoginItemService> LoginItemService::shared()
{
    return installed().get();
}

void LoginItemService::setShared(std::shared_ptr<LoginItemService> service)
{
    installed().set(std::move(service));
}

} // namespace platform
