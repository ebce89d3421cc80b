#pragma once

// A layout given by its table of key code to character, for tests: the ANSI QWERTY layout, Dvorak, or
// any table a test writes.

#include "Platform/keyboard/Keyboard.h"

#include <QMap>

namespace platform {

class FakeKeyboardLayout final : public KeyboardLayout {
public:
    FakeKeyboardLayout(QString name, QString inputSourceId, QMap<quint16, QString> characters,
                       bool typesQwertyWithCommand = false, bool hasLayoutData = true);

    /// The letters, digits and punctuation of the ANSI QWERTY layout, lower case, plus space.
    static std::shared_ptr<FakeKeyboardLayout> qwerty();
    /// The same keys with the Dvorak characters (so "c" is on key code 34).
    static std::shared_ptr<FakeKeyboardLayout> dvorak(QString inputSourceId, bool typesQwertyWithCommand);

    QString localizedName() const override { return m_name; }
    QString inputSourceId() const override { return m_id; }
    bool hasLayoutData() const override { return m_hasData; }
    QString characterForKeyCode(quint16 keyCode) const override { return m_characters.value(keyCode); }
    bool typesQwertyWithCommand() const override { return m_qwertyWithCommand; }

private:
    QString m_name;
    QString m_id;
    QMap<quint16, QString> m_characters;
    bool m_qwertyWithCommand;
    bool m_hasData;
};

} // namespace platform
