/*
 * Gives the process one shared workspace: the slot behind installed() has a factory for the X11
 * implementation, and shared() and setShared() read and replace what it holds.
 */
#include "Platform/workspace/Workspace.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/workspace/linux/X11Workspace.h"

namespace platform {

namespace {
InstalledInstance<Workspace> &installed()
{
    // The slot is never destroyed, so its use does not depend on destruction order at exit.
    static auto *slot =
        new InstalledInstance<Workspace>([]() -> std::shared_ptr<Workspace> { return makeX11Workspace(); });
    return *slot;
}
} // namespace

Workspace::~Workspace() = default;

std::shared_ptr<Workspace> Workspace::shared()
{
    return installed().get();
}

void Workspace::setShared(std::shared_ptr<Workspace> workspace)
{
    installed().set(std::move(workspace));
}

} // namespace platform
