#include "XVKit/XVKeyCommander.h"

#include "XVKit/XVKeyConverter.h"

#include "Platform/keyboard/Keyboard.h"

XVKeyCommander &XVKeyCommander::sharedInstance()
{
    static auto *commander = new XVKeyCommander; // leaked: used from the pasteboard queue until exit
    return *commander;
}

QStringList XVKeyCommander::allCommands()
{
    return {XVCommandCut, XVCommandCopy, XVCommandPaste};
}

void XVKeyCommander::setKeyCombosWithDictionary(const QVariantMap &dictionary)
{
    for (const QString &command : allCommands())
        setKeyCombo(XVKeyCombo::withPlistRepresentation(dictionary.value(command).toMap()), command);
}

void XVKeyCommander::setDefaultKeyCombos()
{
    const QStringList characters{QStringLiteral("X"), QStringLiteral("C"), QStringLiteral("V")};
    const QStringList commands = allCommands();
    for (qsizetype i = 0; i < commands.size(); ++i)
        setKeyCombo(std::make_shared<XVKeyCombo>(characters[i], std::nullopt, platform::KeyFlagCommand),
                    commands[i]);
}

void XVKeyCommander::setKeyCombo(const XVKeyComboPtr &combo, const QString &command)
{
    if (!combo || command.isNull())
        return;
    std::lock_guard lock(m_mutex);
    m_combos.insert(command, combo);
}

XVKeyComboPtr XVKeyCommander::keyComboForCommand(const QString &command) const
{
    std::lock_guard lock(m_mutex);
    return m_combos.value(command);
}

void XVKeyCommander::prepareCommand(const QString &)
{
    XVKeyConverter::refresh();
}

void XVKeyCommander::performCommand(const QString &command)
{
    if (const XVKeyComboPtr combo = keyComboForCommand(command))
        combo->press();
}
