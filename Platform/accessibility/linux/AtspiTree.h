#pragma once

// Reading AT-SPI objects for the backend: roles, parents, children, states, text offsets, the focused
// object and menu bar of an application, and the hit test. AT-SPI thread only.

#include "Platform/accessibility/MenuKeyBinding.h"
#include "Platform/accessibility/linux/AtspiRoles.h"
#include "Platform/accessibility/linux/AtspiThread.h"

#include <QPair>

#include <optional>
#include <vector>

namespace platform::atspi {

AtspiRole roleOf(AtspiAccessible *obj);
GRef<AtspiAccessible> parentOf(AtspiAccessible *obj);
bool hasState(AtspiAccessible *obj, AtspiStateType state);
/// The names of the interfaces the object implements ("Text", "Action", ...).
QSet<QString> interfacesOf(AtspiAccessible *obj);
std::vector<GRef<AtspiAccessible>> childrenOf(AtspiAccessible *obj);
/// The element model's role of the object (the parent and states decide for a few roles).
AXRoleName roleNameOf(AtspiAccessible *obj, AtspiRole *atspiRole = nullptr);
/// A menu that stands for an item with its menu under it (GTK's shape).
bool isItemWithSubmenu(AtspiAccessible *obj);

QString textOf(AtspiText *text, gint start = 0, gint end = -1);
/// The unit the object's toolkit counts text offsets in: Qt's bridge counts UTF-16 units (as QString
/// does), GTK and the others code points (as AT-SPI prescribes). The element model counts UTF-16 units.
enum class TextOffsetUnit { CodePoint, Utf16 };
TextOffsetUnit textOffsetUnitOf(AtspiAccessible *obj);
/// The toolkit's name as its application reports it ("Qt", "GTK", "Gecko"); empty when unknown.
QString toolkitNameOf(AtspiAccessible *obj);
/// Whether the toolkit draws web pages (Gecko, Chromium, WebKitGTK): its elements carry DOM facts.
bool isWebToolkit(const QString &toolkitName);
TextOffsetUnit textOffsetUnitForToolkit(const QString &toolkitName);
/// A toolkit offset to a UTF-16 offset within a prefix of the text (read from the same toolkit).
qint64 utf16Offset(const QString &prefix, gint offset, TextOffsetUnit unit);
/// A UTF-16 offset to the toolkit's offset within the text.
gint toolkitOffset(const QString &text, qint64 utf16, TextOffsetUnit unit);

GRef<AtspiAccessible> applicationForPid(qint32 pid);
/// The active top-level window of an application, else its first one.
GRef<AtspiAccessible> activeFrameOf(AtspiAccessible *app);
/// The focused object of an application.
GRef<AtspiAccessible> focusedIn(AtspiAccessible *app, qint32 pid);
/// The menu bar under the application's active window (else under any of its windows).
GRef<AtspiAccessible> menuBarOf(AtspiAccessible *app);
/// The window, dialog or frame the object is in.
GRef<AtspiAccessible> windowOf(AtspiAccessible *obj);
std::optional<MenuKeyBinding> keyBindingOf(AtspiAccessible *obj);
/// The AT-SPI action index for each element-model action name.
QList<QPair<QString, gint>> actionsOf(AtspiAccessible *obj);

/// The deepest object at the point below the object (screen coordinates).
GRef<AtspiAccessible> deepestAt(GRef<AtspiAccessible> current, int x, int y);
/// The deepest object at the point in one of the application's windows, the active one first.
GRef<AtspiAccessible> hitInApplication(AtspiAccessible *app, int x, int y);

} // namespace platform::atspi
