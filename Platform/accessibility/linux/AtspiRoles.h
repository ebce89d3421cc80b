#pragma once

// The one table from AT-SPI roles and states to the element model's role and sub-role names, which
// configuration, macros and policy rules are written in.

#include <atspi/atspi.h>

#include <QString>

namespace platform {

struct AXRoleName {
    QString role;
    QString subrole; // null when the role has none
};

/// multiLine/singleLine are the object's states (they tell a text field from a text area); parentRole is
/// the role of the object's parent (a menu in a menu bar is a menu-bar item).
AXRoleName axRoleForAtspi(AtspiRole role, bool multiLine, bool singleLine, AtspiRole parentRole);

/// Whether a menu object stands, in the element model, for an item with a menu under it: the item and its
/// menu are one AT-SPI object but two elements here.
bool atspiMenuIsItemWithSubmenu(AtspiRole role, AtspiRole parentRole);

/// The element model's name of an AT-SPI action ("click" and "press" are "AXPress"); null for none.
QString axActionForAtspi(const QString &atspiAction);

} // namespace platform
