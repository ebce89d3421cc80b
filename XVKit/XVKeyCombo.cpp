#include "XVKit/XVKeyCombo.h"

#include "XVKit/XVKeyConverter.h"
#include "XVKit/XVKeyPosting.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/foundation/VariantKinds.h"
#include "Platform/keyboard/Keyboard.h"

namespace {

std::optional<qint64> integerValue(const QVariant &value)
{
    if (platform::isIntegerTypeId(value.typeId()))
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return qint64(number);
    }
    return std::nullopt;
}

QVariant describable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

XVKeyCombo::XVKeyCombo(std::optional<QString> keyChar, std::optional<qint64> keyCode,
                       std::optional<quint64> modifiers)
    : m_keyChar(std::move(keyChar)), m_keyCode(keyCode), m_modifiers(modifiers)
{}

quint64 XVKeyCombo::modifiersForMenuModifiers(int menuModifiers)
{
    quint64 flags = 0;
    if (menuModifiers & MenuModifierShift)
        flags |= platform::KeyFlagShift;
    if (menuModifiers & MenuModifierOption)
        flags |= platform::KeyFlagOption;
    if (menuModifiers & MenuModifierControl)
        flags |= platform::KeyFlagControl;
    if (!(menuModifiers & MenuModifierNoCommand))
        flags |= platform::KeyFlagCommand;
    return flags;
}

XVKeyComboPtr XVKeyCombo::withMenuModifiers(const std::optional<QString> &keyChar, std::optional<qint64> keyCode,
                                            int menuModifiers)
{
    return std::make_shared<XVKeyCombo>(keyChar, keyCode, modifiersForMenuModifiers(menuModifiers));
}

XVKeyComboPtr XVKeyCombo::withPlistRepresentation(const QVariantMap &plist)
{
    std::optional<QString> keyChar;
    const QVariant character = plist.value(QStringLiteral("keyChar"));
    if (character.typeId() == QMetaType::QString)
        keyChar = character.toString();
    std::optional<quint64> modifiers;
    if (const std::optional<qint64> flags = integerValue(plist.value(QStringLiteral("modifiers"))))
        modifiers = quint64(*flags);
    return std::make_shared<XVKeyCombo>(keyChar, integerValue(plist.value(QStringLiteral("keyCode"))), modifiers);
}

bool XVKeyCombo::isEqual(const XVKeyCombo &other) const
{
    const bool sameKey = (m_keyChar && other.m_keyChar && *m_keyChar == *other.m_keyChar) ||
                         (m_keyCode && other.m_keyCode && *m_keyCode == *other.m_keyCode);
    return sameKey && m_modifiers && other.m_modifiers && *m_modifiers == *other.m_modifiers;
}

QString XVKeyCombo::description() const
{
    return platform::format(QStringLiteral("keyChar %@, keyCode %@, modifiers %@"),
                            m_keyChar ? QVariant(*m_keyChar) : QVariant(), describable(m_keyCode),
                            m_modifiers ? QVariant(*m_modifiers) : QVariant());
}

quint16 XVKeyCombo::resolvedKeyCode() const
{
    // A code outside 0..127 is never pressed; it is checked whole, so that a large value cannot wrap
    // round to a real key.
    if (m_keyCode)
        return *m_keyCode >= 0 && *m_keyCode < platform::KeyCodeLimit ? quint16(*m_keyCode)
                                                                       : platform::KeyCodeLimit;
    const bool commandDown = m_modifiers && (*m_modifiers & platform::KeyFlagCommand);
    if (m_keyChar) {
        if (const XVKeyConverterPtr converter = XVKeyConverter::currentKeyConverter()) {
            if (const std::optional<quint16> code = converter->keyCodeForChar(*m_keyChar, commandDown))
                return *code;
        }
    }
    return platform::KeyCodeLimit;
}

void XVKeyCombo::pressToPid(qint32 pid, quint32 tap) const
{
    if (!m_modifiers)
        return;
    const quint16 code = resolvedKeyCode();
    if (code >= platform::KeyCodeLimit)
        return;
    if (pid > 0)
        XVPostKeyPressToPid(code, *m_modifiers, pid);
    else
        XVPostKeyPressAtTap(code, *m_modifiers, tap);
}
