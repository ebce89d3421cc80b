#include "XVKit/HVAppInfoProvider.h"

#include <QHash>

#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const HVAppInfoProvider>> providers;
};

Registry &registry()
{
    static auto *r = new Registry(); // looked up from any thread until exit
    return *r;
}

} // namespace

HVAppInfoProvider::~HVAppInfoProvider() = default;

void HVAppInfoProvider::registerClass(const QString &className,
                                      std::shared_ptr<const HVAppInfoProvider> provider)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (provider)
        r.providers.insert(className, std::move(provider));
    else
        r.providers.remove(className);
}

std::shared_ptr<const HVAppInfoProvider> HVAppInfoProvider::classNamed(const QString &className)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.providers.value(className);
}
