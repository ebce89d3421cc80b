#include "XVKit/XVMenuCommander.h"

void XVMenuCommander::setMenuAction(const XVMenuActionRef &action, const QString &command)
{
    if (!action || command.isNull())
        return;
    for (auto &entry : m_commands) {
        if (entry.first == command) {
            entry.second = action;
            return;
        }
    }
    m_commands.append({command, action});
}

void XVMenuCommander::setElement(const XVUIElementRef &element, const QString &command)
{
    setMenuAction(XVMenuAction::initWithElement(element), command);
}

XVMenuActionRef XVMenuCommander::menuActionForCommand(const QString &command) const
{
    for (const auto &entry : m_commands)
        if (entry.first == command)
            return entry.second;
    return nullptr;
}

void XVMenuCommander::performCommand(const QString &command)
{
    if (XVMenuActionRef action = menuActionForCommand(command))
        action->press();
}

QString XVMenuCommander::description() const
{
    QString out;
    for (const auto &entry : m_commands)
        out += QStringLiteral("[%1:%2]").arg(entry.first, entry.second->description());
    return out;
}
