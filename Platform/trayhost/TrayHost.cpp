/*
 * Keeps one tray host for the whole process in a slot whose factory makes the X11 host; reading
 * and replacing it both go through installed().
 */
#include "Platform/trayhost/TrayHost.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/trayhost/linux/X11TrayHost.h"

namespace platform {

namespace {
InstalledInstance<TrayHost> &installed()
{
    // Not freed at exit, so late callers still reach a valid slot.
    static auto *slot =
        new InstalledInstance<TrayHost>([]() -> std::shared_ptr<TrayHost> { return makeX11TrayHost(); });
    return *slot;
}
} // namespace

TrayHost::~TrayHost() = default;

std::shared_ptr<TrayHost> TrayHost::shared()
{
    return installed().get();
}

void TrayHost::setShared(std::shared_ptr<TrayHost> host)
{
    installed().set(std::move(host));
}

} // namespace platform
