#pragma once

// A menu item's shortcut as toolkits publish it in AT-SPI key-binding text ("<Control>c" from GTK,
// "Ctrl+C" from Qt, GTK 3's "mnemonic;path;accelerator" triples), turned into the menu-item shortcut
// attributes of the element model: a command character, a virtual key code in the program's key space,
// and menu-item modifier bits (1 shift, 2 option, 4 control, 8 no command). Ctrl reads as command, Alt as
// option and Super/Meta as control, as everywhere else in the port.

#include <QString>

#include <optional>

namespace platform {

namespace MenuModifier {
inline constexpr int Shift = 1;
inline constexpr int Option = 2;
inline constexpr int Control = 4;
inline constexpr int NoCommand = 8;
} // namespace MenuModifier

struct MenuKeyBinding {
    /// The character the shortcut types, upper-cased ("C", "+"); null for a named key such as F5.
    QString cmdChar;
    /// The virtual key code of a named key (F5 is 96); empty for a character key.
    std::optional<int> virtualKey;
    int menuModifiers = MenuModifier::NoCommand;
    bool operator==(const MenuKeyBinding &) const = default;
};

/// The accelerator in the binding text; empty when it names none (a bare mnemonic, or nothing known).
std::optional<MenuKeyBinding> parseMenuKeyBinding(const QString &text);

} // namespace platform
