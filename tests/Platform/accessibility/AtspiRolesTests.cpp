#include "Platform/accessibility/linux/AtspiRoles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using platform::axActionForAtspi;
using platform::axRoleForAtspi;

// The names configuration and rules are written in depend on states and the parent for a few roles.
TEST(AtspiRoles, RolesThatDependOnStatesAndParent)
{
    struct Case {
        AtspiRole role;
        bool multi, single;
        AtspiRole parent;
        const char *expected;
    } cases[] = {
        {ATSPI_ROLE_TEXT, true, false, ATSPI_ROLE_PANEL, "AXTextArea"},
        {ATSPI_ROLE_TEXT, false, true, ATSPI_ROLE_PANEL, "AXTextField"},
        {ATSPI_ROLE_TEXT, false, false, ATSPI_ROLE_PANEL, "AXTextField"}, // Qt's line edit
        {ATSPI_ROLE_ENTRY, false, false, ATSPI_ROLE_PANEL, "AXTextField"},
        {ATSPI_ROLE_ENTRY, true, false, ATSPI_ROLE_PANEL, "AXTextArea"},
        {ATSPI_ROLE_MENU, false, false, ATSPI_ROLE_MENU_BAR, "AXMenuBarItem"}, // GTK: menu in the bar
        {ATSPI_ROLE_MENU, false, false, ATSPI_ROLE_MENU, "AXMenuItem"},        // GTK: submenu
        {ATSPI_ROLE_MENU, false, false, ATSPI_ROLE_MENU_ITEM, "AXMenu"},       // Qt: the item's menu
        {ATSPI_ROLE_MENU_ITEM, false, false, ATSPI_ROLE_MENU_BAR, "AXMenuBarItem"},
        {ATSPI_ROLE_MENU_ITEM, false, false, ATSPI_ROLE_MENU, "AXMenuItem"},
        {ATSPI_ROLE_DOCUMENT_WEB, false, false, ATSPI_ROLE_FRAME, "AXWebArea"},
        {ATSPI_ROLE_LABEL, false, false, ATSPI_ROLE_PANEL, "AXStaticText"},
        {ATSPI_ROLE_APPLICATION, false, false, ATSPI_ROLE_DESKTOP_FRAME, "AXApplication"},
        {ATSPI_ROLE_FRAME, false, false, ATSPI_ROLE_APPLICATION, "AXWindow"},
        {ATSPI_ROLE_PUSH_BUTTON, false, false, ATSPI_ROLE_PANEL, "AXButton"},
        {ATSPI_ROLE_REDUNDANT_OBJECT, false, false, ATSPI_ROLE_PANEL, "AXUnknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(axRoleForAtspi(c.role, c.multi, c.single, c.parent).role, QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(axRoleForAtspi(ATSPI_ROLE_DIALOG, false, false, ATSPI_ROLE_APPLICATION).subrole,
              QStringLiteral("AXDialog"));
    EXPECT_TRUE(axRoleForAtspi(ATSPI_ROLE_MENU_BAR, false, false, ATSPI_ROLE_FRAME).subrole.isNull());
}

TEST(AtspiRoles, ActionNames)
{
    EXPECT_EQ(axActionForAtspi(QStringLiteral("Press")), QStringLiteral("AXPress"));
    EXPECT_EQ(axActionForAtspi(QStringLiteral("click")), QStringLiteral("AXPress"));
    EXPECT_EQ(axActionForAtspi(QStringLiteral("ShowMenu")), QStringLiteral("AXShowMenu"));
    EXPECT_TRUE(axActionForAtspi(QStringLiteral("SetFocus")).isNull());
}
