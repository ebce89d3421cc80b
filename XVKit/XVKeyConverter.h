#pragma once

// The key-code and character tables of one keyboard layout, so that a combination given by its character
// ("C") is pressed with the key that types that character on the user's layout. The current converter
// follows the current layout (noticed at the next refresh()); the QWERTY converter is the plain US layout.
// Both are read and replaced under one lock.

#include "Platform/keyboard/Keyboard.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class XVKeyConverter;
using XVKeyConverterPtr = std::shared_ptr<const XVKeyConverter>;

class XVKeyConverter {
public:
    /// Brings the current converter up to date and makes sure the QWERTY converter exists. Meant for the
    /// main thread (a call from elsewhere is logged and goes on).
    static void refresh();
    /// The current converter; without one yet, logs an error, runs refresh() and returns what it made.
    static XVKeyConverterPtr currentKeyConverter();
    /// The US QWERTY converter, made on first use (tried again while it cannot be made); null then.
    static XVKeyConverterPtr qwertyKeyConverter();
    /// Forgets both converters, so that a test's keyboard is asked again.
    static void resetForTesting();

    /// Null (logged) without a layout or without layout data.
    static XVKeyConverterPtr withInputSource(const platform::KeyboardLayoutPtr &source);

    /// The key's character, upper-cased; null when it types nothing or more than one UTF-16 unit.
    QString charForKeyCode(quint16 keyCode) const;
    /// The key that types the character (upper case, as charToKeyCode holds it). With Command down on a
    /// layout that types QWERTY under Command, the QWERTY converter answers instead.
    std::optional<quint16> keyCodeForChar(const QString &character, bool commandDown) const;

    const platform::KeyboardLayoutPtr &sourceRef() const { return m_source; }
    QString keyboardLayoutName() const { return m_name; }
    QString inputSourceId() const { return m_inputSourceId; }
    /// Upper-cased character to key code; a character two keys type maps to the higher code.
    const QMap<QString, quint16> &charToKeyCode() const { return m_charToKeyCode; }

    explicit XVKeyConverter(platform::KeyboardLayoutPtr source);

private:
    platform::KeyboardLayoutPtr m_source;
    QString m_name;
    QString m_inputSourceId;
    QMap<QString, quint16> m_charToKeyCode;
};
