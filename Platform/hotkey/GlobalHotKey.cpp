#include "Platform/hotkey/GlobalHotKey.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/hotkey/linux/X11GlobalHotKey.h"

namespace platform {

namespace {
InstalledInstance<GlobalHotKey> &installed()
{
    static auto *slot = new InstalledInstance<GlobalHotKey>(
        []() -> std::shared_ptr<GlobalHotKey> { return std::make_shared<X11GlobalHotKey>(); });
    return *slot;
}
} // namespace

GlobalHotKey::~GlobalHotKey() = default;

std::shared_ptr<GlobalHotKey> GlobalHotKey::shared()
{
    return installed().get();
}

void GlobalHotKey::setShared(std::shared_ptr<GlobalHotKey> hotKey)
{
    installed().set(std::move(hotKey));
}

} // namespace platform
