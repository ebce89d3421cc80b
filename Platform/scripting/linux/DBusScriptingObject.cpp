#include "Platform/scripting/linux/DBusScriptingObject.h"

#include <QDBusError>

namespace platform {

DBusScriptingObject::DBusScriptingObject(std::weak_ptr<ScriptingCommands> commands)
    : m_commands(std::move(commands))
{}

bool DBusScriptingObject::enabled() const
{
    const std::shared_ptr<ScriptingCommands> commands = m_commands.lock();
    return commands && commands->enabled();
}

void DBusScriptingObject::setEnabled(bool enabled)
{
    if (const std::shared_ptr<ScriptingCommands> commands = m_commands.lock())
        commands->setEnabled(enabled);
}

void DBusScriptingObject::Appear()
{
    if (const std::shared_ptr<ScriptingCommands> commands = m_commands.lock())
        commands->appear();
}

void DBusScriptingObject::ShowSettings(const QString &pane)
{
    const std::shared_ptr<ScriptingCommands> commands = m_commands.lock();
    if (!commands)
        return;
    if (const std::optional<QString> refusal = commands->showSettings(pane); refusal && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, *refusal);
}

void DBusScriptingObject::ShowIconPicker()
{
    if (const std::shared_ptr<ScriptingCommands> commands = m_commands.lock())
        commands->showIconPicker();
}

} // namespace platform
