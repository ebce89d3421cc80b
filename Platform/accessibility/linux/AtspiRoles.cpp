/*
 * Translates AT-SPI roles and action names into the AX names of the element model. axRoleForAtspi
 * first settles in a switch the roles whose answer hangs on the parent or on the line states, then
 * looks up the rest in a hash built once from kRoles. The test for a menu that stands for an item
 * is a function of its own, so that callers can reach the same decision as the role mapping.
 * Nothing here calls libatspi, and the hashes do not change once built, so a result depends on the
 * arguments alone.
 */
#include "Platform/accessibility/linux/AtspiRoles.h"

#include <QHash>

namespace platform {

namespace {

struct Entry {
    // The key of the lookup. Give a role one row only: QHash::insert replaces an earlier value, so
    // the last of two rows would win.
    AtspiRole atspi;
    const char *role;
    // Null for a role without a sub-role; it becomes a null QString when the hash is built.
    const char *subrole;
};

// Roles that do not depend on states or the parent. Anything missing is "AXUnknown".
const Entry kRoles[] = {
    {ATSPI_ROLE_APPLICATION, "AXApplication", nullptr},
    {ATSPI_ROLE_FRAME, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_WINDOW, "AXWindow", "AXStandardWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_ALERT, "AXWindow", "AXDialog"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar", nullptr},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem", nullptr},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem", nullptr},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem", nullptr},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, "AXMenuItem", nullptr},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu", nullptr},
    {ATSPI_ROLE_SEPARATOR, "AXSplitter", nullptr},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton", nullptr},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox", "AXToggle"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox", nullptr},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton", nullptr},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField", "AXSecureTextField"},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea", nullptr},
    {ATSPI_ROLE_DOCUMENT_FRAME, "AXWebArea", nullptr},
    {ATSPI_ROLE_HTML_CONTAINER, "AXWebArea", nullptr},
    {ATSPI_ROLE_DOCUMENT_TEXT, "AXTextArea", nullptr},
    {ATSPI_ROLE_TERMINAL, "AXTextArea", nullptr},
    {ATSPI_ROLE_LABEL, "AXStaticText", nullptr},
    {ATSPI_ROLE_STATIC, "AXStaticText", nullptr},
    {ATSPI_ROLE_CAPTION, "AXStaticText", nullptr},
    {ATSPI_ROLE_PARAGRAPH, "AXStaticText", nullptr},
    {ATSPI_ROLE_HEADING, "AXHeading", nullptr},
    {ATSPI_ROLE_LINK, "AXLink", nullptr},
    {ATSPI_ROLE_IMAGE, "AXImage", nullptr},
    {ATSPI_ROLE_ICON, "AXImage", nullptr},
    {ATSPI_ROLE_LIST, "AXList", nullptr},
    {ATSPI_ROLE_LIST_BOX, "AXList", nullptr},
    {ATSPI_ROLE_LIST_ITEM, "AXCell", nullptr},
    {ATSPI_ROLE_TABLE, "AXTable", nullptr},
    {ATSPI_ROLE_TREE_TABLE, "AXOutline", nullptr},
    {ATSPI_ROLE_TREE, "AXOutline", nullptr},
    {ATSPI_ROLE_TABLE_CELL, "AXCell", nullptr},
    {ATSPI_ROLE_TABLE_ROW, "AXRow", nullptr},
    {ATSPI_ROLE_TREE_ITEM, "AXRow", nullptr},
    {ATSPI_ROLE_COLUMN_HEADER, "AXCell", nullptr},
    {ATSPI_ROLE_ROW_HEADER, "AXCell", nullptr},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea", nullptr},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar", nullptr},
    {ATSPI_ROLE_SLIDER, "AXSlider", nullptr},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor", nullptr},
    {ATSPI_ROLE_COMBO_BOX, "AXComboBox", nullptr},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar", nullptr},
    {ATSPI_ROLE_STATUS_BAR, "AXGroup", nullptr},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup", nullptr},
    {ATSPI_ROLE_PAGE_TAB, "AXRadioButton", "AXTabButton"},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator", nullptr},
    {ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup", nullptr},
    {ATSPI_ROLE_FILLER, "AXGroup", nullptr},
    {ATSPI_ROLE_PANEL, "AXGroup", nullptr},
    {ATSPI_ROLE_SECTION, "AXGroup", nullptr},
    {ATSPI_ROLE_FORM, "AXGroup", nullptr},
    {ATSPI_ROLE_GROUPING, "AXGroup", nullptr},
    {ATSPI_ROLE_BLOCK_QUOTE, "AXGroup", nullptr},
    {ATSPI_ROLE_ROOT_PANE, "AXGroup", nullptr},
    {ATSPI_ROLE_LAYERED_PANE, "AXGroup", nullptr},
    {ATSPI_ROLE_INTERNAL_FRAME, "AXGroup", nullptr},
    {ATSPI_ROLE_CANVAS, "AXGroup", nullptr},
    {ATSPI_ROLE_DESKTOP_FRAME, "AXSystemWide", nullptr},
};

// GTK puts a menu straight into the menu bar or its parent menu; Qt puts an item there with the menu as
// its child, which is already the element model's shape.
bool isMenuContainer(AtspiRole role)
{
    return role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
}

} // namespace

// The parent decides: a menu under a menu bar, menu or popup menu is an item with a submenu, while
// one under a frame, say, is a plain menu.
bool atspiMenuIsItemWithSubmenu(AtspiRole role, AtspiRole parentRole)
{
    return role == ATSPI_ROLE_MENU && isMenuContainer(parentRole);
}

// Gives ATSPI_ROLE_MENU under ATSPI_ROLE_MENU_BAR as "AXMenuBarItem", under another menu as
// "AXMenuItem", and elsewhere as "AXMenu".
AXRoleName axRoleForAtspi(AtspiRole role, bool multiLine, bool singleLine, AtspiRole parentRole)
{
    // Runs before the table, so a role handled here never takes its name from kRoles.
    switch (role) {
    case ATSPI_ROLE_MENU:
        if (atspiMenuIsItemWithSubmenu(role, parentRole))
            return {parentRole == ATSPI_ROLE_MENU_BAR ? QStringLiteral("AXMenuBarItem")
                                                      : QStringLiteral("AXMenuItem"),
                    {}};
        return {QStringLiteral("AXMenu"), {}};
    case ATSPI_ROLE_MENU_ITEM:
        // This is the Qt shape, where the bar holds the item itself; it gets the same name as a
        // GTK menu placed straight in the bar.
        if (parentRole == ATSPI_ROLE_MENU_BAR)
            return {QStringLiteral("AXMenuBarItem"), {}};
        return {QStringLiteral("AXMenuItem"), {}};
    case ATSPI_ROLE_ENTRY:
        // singleLine is not consulted here: an entry with both states is an "AXTextArea", whereas
        // ATSPI_ROLE_TEXT with both is an "AXTextField".
        return {multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField"), {}};
    case ATSPI_ROLE_TEXT:
        // Qt marks only multi-line text; GTK marks both kinds.
        return {multiLine && !singleLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField"), {}};
    default:
        break;
    }
    // Built on the first call that gets past the switch and kept until exit; C++ runs this
    // initialiser once even if several threads arrive together.
    static const QHash<int, AXRoleName> table = [] {
        QHash<int, AXRoleName> t;
        for (const Entry &e : kRoles)
            t.insert(e.atspi,
                     {QString::fromLatin1(e.role), e.subrole ? QString::fromLatin1(e.subrole) : QString()});
        return t;
    }();
    return table.value(role, {QStringLiteral("AXUnknown"), {}});
}

// Lower-cases the name and drops its spaces before the lookup, so "Show Menu" becomes "showmenu"
// and gives "AXShowMenu". Other punctuation stays, so "show-menu" finds nothing and gives a null
// string.
QString axActionForAtspi(const QString &atspiAction)
{
    // Keys must be lower case and without spaces, or the normalised name can never match them.
    // Several actions share "AXPress", so the mapping cannot be reversed to a single AT-SPI name.
    static const QHash<QString, QString> table = {
        {QStringLiteral("press"), QStringLiteral("AXPress")},
        {QStringLiteral("click"), QStringLiteral("AXPress")},
        {QStringLiteral("activate"), QStringLiteral("AXPress")},
        {QStringLiteral("jump"), QStringLiteral("AXPress")},
        {QStringLiteral("toggle"), QStringLiteral("AXPress")},
        {QStringLiteral("showmenu"), QStringLiteral("AXShowMenu")},
        {QStringLiteral("increase"), QStringLiteral("AXIncrement")},
        {QStringLiteral("decrease"), QStringLiteral("AXDecrement")},
        {QStringLiteral("cancel"), QStringLiteral("AXCancel")},
        {QStringLiteral("confirm"), QStringLiteral("AXConfirm")},
    };
    return table.value(atspiAction.toLower().remove(QLatin1Char(' ')));
}

} // namespace platform
