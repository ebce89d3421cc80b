#include "Platform/services/linux/UnavailableSystemServices.h"

#include <QtGlobal>

#include <atomic>

namespace platform {

bool UnavailableSystemServices::performService(const QString &, const QVariantMap &)
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qInfo("System Services are not available on this system");
    return false;
}

} // namespace platform
