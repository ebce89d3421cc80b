#pragma once

// The key-code and character tables of one keyboard layout, so that a combination given by its character
// ("C") is pressed with the key that types that character on the user's layout. The current converter
// is made from the active layout and knows the keymap's other layouts: a character the active layout does
// not type is looked up in those, then at its US position, which is the key the user's own keyboard
// presses for that shortcut (applications match shortcuts across the layouts of the keymap). It follows
// keymap and layout changes (followLayoutChanges()) and is checked again at every refresh(); the QWERTY
// converter is the plain US layout. Both are read and replaced under one lock.

#include "Platform/keyboard/Keyboard.h"

#include <QList>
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
    /// refresh() now and again after every change of the keymap or of the active layout. Main thread.
    static void followLayoutChanges();
    /// The current converter; without one yet, logs an error, runs refresh() and returns what it made.
    static XVKeyConverterPtr currentKeyConverter();
    /// The US QWERTY converter, made on first use (tried again while it cannot be made); null then.
    static XVKeyConverterPtr qwertyKeyConverter();
    /// Forgets both converters, so that a test's keyboard is asked again.
    static void resetForTesting();

    /// Null (logged) without a layout or without layout data.
    static XVKeyConverterPtr withInputSource(const platform::KeyboardLayoutPtr &source);
    /// The converter of the first layout, falling back to the others (those without layout data are
    /// passed over) and then to the QWERTY converter. Null (logged) as withInputSource() for the first.
    static XVKeyConverterPtr withInputSources(const QList<platform::KeyboardLayoutPtr> &sources);

    /// The key's character, upper-cased; null when it types nothing or more than one UTF-16 unit.
    QString charForKeyCode(quint16 keyCode) const;
    /// The key that types the character (upper case, as charToKeyCode holds it): on this layout, else on
    /// the keymap's other layouts in order, else at its US QWERTY position. With Command down on a
    /// layout that types QWERTY under Command, the QWERTY converter answers instead.
    std::optional<quint16> keyCodeForChar(const QString &character, bool commandDown) const;

    const platform::KeyboardLayoutPtr &sourceRef() const { return m_source; }
    QString keyboardLayoutName() const { return m_name; }
    QString inputSourceId() const { return m_inputSourceId; }
    /// Upper-cased character to key code; a character two keys type maps to the higher code.
    const QMap<QString, quint16> &charToKeyCode() const { return m_charToKeyCode; }

    /// The other layouts are those of the same keymap, which applications also match shortcuts on.
    explicit XVKeyConverter(platform::KeyboardLayoutPtr source,
                            QList<platform::KeyboardLayoutPtr> otherLayouts = {});

    /// The layouts the converter was made from, its own first.
    QList<platform::KeyboardLayoutPtr> sources() const;

private:
    static QMap<QString, quint16> tableForLayout(const platform::KeyboardLayout &layout);

    platform::KeyboardLayoutPtr m_source;
    QList<platform::KeyboardLayoutPtr> m_otherLayouts;
    QList<QMap<QString, quint16>> m_otherTables;
    QString m_name;
    QString m_inputSourceId;
    QMap<QString, quint16> m_charToKeyCode;
};
