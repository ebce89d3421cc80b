/*
 * Holds the process-wide compositor in a slot whose factory makes an X11Compositor.
 */
#include "Platform/compositor/Compositor.h"

#include "Platform/compositor/linux/X11Compositor.h"
#include "Platform/foundation/InstalledInstance.h"

namespace platform {

namespace {
InstalledInstance<Compositor> &installed()
{
    // Allocated once and never deleted, so that threads still running at exit do not find a
    // destroyed slot.
    static auto *slot = new InstalledInstance<Compositor>(
        []() -> std::shared_ptr<Compositor> { return std::make_shared<X11Compositor>(); });
    return *slot;
}
} // namespace

Compositor::~Compositor() = default;

std::shared_ptr<Compositor> Compositor::shared()
{
    return installed().get();
}

void Compositor::setShared(std::shared_ptr<Compositor> compositor)
{
    installed().set(std::move(compositor));
}

} // namespace platform
