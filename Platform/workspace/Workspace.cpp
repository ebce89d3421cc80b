#include "Platform/workspace/Workspace.h"

#include "Platform/workspace/linux/X11Workspace.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_workspaceMutex;
std::shared_ptr<Workspace> &installedWorkspace()
{
    static auto *workspace = new std::shared_ptr<Workspace>(); // leaked: used from any thread until exit
    return *workspace;
}
} // namespace

Workspace::~Workspace() = default;

std::shared_ptr<Workspace> Workspace::shared()
{
    std::lock_guard lock(g_workspaceMutex);
    auto &workspace = installedWorkspace();
    if (!workspace)
        workspace = makeX11Workspace();
    return workspace;
}

void Workspace::setShared(std::shared_ptr<Workspace> workspace)
{
    std::lock_guard lock(g_workspaceMutex);
    installedWorkspace() = std::move(workspace);
}

} // namespace platform
