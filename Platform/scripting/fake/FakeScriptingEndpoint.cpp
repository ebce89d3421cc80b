#include "Platform/scripting/fake/FakeScriptingEndpoint.h"

namespace platform {

bool FakeScriptingEndpoint::start(std::weak_ptr<ScriptingCommands> commands, QString *reason)
{
    if (!m_refusal.isEmpty()) {
        if (reason)
            *reason = m_refusal;
        return false;
    }
    m_commands = std::move(commands);
    return true;
}

void FakeScriptingEndpoint::stop()
{
    m_commands.reset();
}

} // namespace platform
