#include "Platform/scripting/ScriptingEndpoint.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/scripting/linux/DBusScriptingEndpoint.h"

namespace platform {

namespace {
InstalledInstance<ScriptingEndpoint> &installed()
{
    static auto *slot = new InstalledInstance<ScriptingEndpoint>(
        []() -> std::shared_ptr<ScriptingEndpoint> { return std::make_shared<DBusScriptingEndpoint>(); });
    return *slot;
}
} // namespace

ScriptingCommands::~ScriptingCommands() = default;
ScriptingEndpoint::~ScriptingEndpoint() = default;

std::shared_ptr<ScriptingEndpoint> ScriptingEndpoint::shared()
{
    return installed().get();
}

void ScriptingEndpoint::setShared(std::shared_ptr<ScriptingEndpoint> endpoint)
{
    installed().set(std::move(endpoint));
}

} // namespace platform
