#pragma once

// One key combination: a key given by the character it types (matched on the user's layout) or by its
// virtual key code, plus modifier flags. Immutable. It presses itself through XVPostKeyPressToPid or
// XVPostKeyPressAtTap; a combination without modifiers, or whose key cannot be found, presses nothing.

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class XVKeyCombo;
using XVKeyComboPtr = std::shared_ptr<const XVKeyCombo>;

class XVKeyCombo {
public:
    /// Menu-item modifier bits as accessibility reports them.
    static constexpr int MenuModifierShift = 1;
    static constexpr int MenuModifierOption = 2;
    static constexpr int MenuModifierControl = 4;
    static constexpr int MenuModifierNoCommand = 8;

    XVKeyCombo(std::optional<QString> keyChar, std::optional<qint64> keyCode, std::optional<quint64> modifiers);
    /// Command is included unless MenuModifierNoCommand is set: 0 gives Command alone, 8 nothing, 9 Shift.
    static XVKeyComboPtr withMenuModifiers(const std::optional<QString> &keyChar, std::optional<qint64> keyCode,
                                           int menuModifiers);
    /// From the dictionary form: "keyChar" (string), "keyCode" and "modifiers" (integers), each optional.
    /// Values of another kind count as absent.
    static XVKeyComboPtr withPlistRepresentation(const QVariantMap &plist);
    static quint64 modifiersForMenuModifiers(int menuModifiers);

    const std::optional<QString> &keyChar() const { return m_keyChar; }
    const std::optional<qint64> &keyCode() const { return m_keyCode; }
    const std::optional<quint64> &modifiers() const { return m_modifiers; }

    /// Equal key characters, or else equal key codes; and equal modifiers. An absent value equals nothing,
    /// so two combinations without modifiers are never equal.
    bool isEqual(const XVKeyCombo &other) const;
    /// "keyChar %@, keyCode %@, modifiers %@".
    QString description() const;

    /// The virtual key code that would be pressed (128 when none), resolving keyChar on the current layout.
    quint16 resolvedKeyCode() const;

    void press() const { pressToPid(0); }
    void pressToPid(qint32 pid) const { pressToPid(pid, 1); }
    void pressAtTap(quint32 tap) const { pressToPid(0, tap); }
    /// A pid above 0 sends the keys to that process, else into the tap. Blocks for at least 75 ms.
    void pressToPid(qint32 pid, quint32 tap) const;

private:
    std::optional<QString> m_keyChar;
    std::optional<qint64> m_keyCode;
    std::optional<quint64> m_modifiers;
};
