/*
 * Turns a row's current values into a menu. The row's kind picks the path: separators get their
 * own short menu, while actions and folders share the longer one, with extra items for actions.
 * Every item goes through addItem, which ties the row and the weak handler to one command. Checks
 * and enabled states are read once during the build, so a row that changes later needs a new menu;
 * the handler is looked up again when an item is triggered.
 */
#include "Kes/actionspane/KesLayoutItemCommandMenuBuilder.h"

#include "Kes/actions/core/KesActionColor.h"
#include "Kes/prefs/KesLocalizedStrings.h"

#include <QPainter>
#include <QPixmap>

namespace {

using Command = KesLayoutItemCommandHandling::Command;

QString t(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

// A handler that has already gone counts as unable to perform anything, so its items come out
// disabled.
bool can(const std::weak_ptr<KesLayoutItemCommandHandling> &handler, Command command)
{
    const auto strong = handler.lock();
    return strong && strong->canPerformCommand(command);
}

/// Shows the list's key beside the item without making it a shortcut: the settings window routes a row
/// menu's shortcuts to its items, and the list runs the key itself (once per press, not per repeat).
void showKey(QAction *action, Qt::Key key)
{
    // Qt menus draw the text after a tab in the shortcut column, so the key lines up like a real
    // shortcut.
    action->setText(action->text() + QLatin1Char('\t') +
                    QKeySequence(key).toString(QKeySequence::NativeText));
}

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(12, 12);
    // A new pixmap holds undefined pixels; without the fill the corners around the circle could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The circle spans 0.5 to 11.5 in the 12-pixel square, leaving half a pixel on each side for
    // the smoothed edge.
    painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    return QIcon(pixmap);
}

} // namespace

// The one place where items are wired. The connection captures the row pointer and the weak
// handler by value, since both references end with the call while the item lives on. Locking at
// trigger time gives a strong reference that keeps the handler alive until the command returns,
// even if the command drops its other owners.
QAction *KesLayoutItemCommandMenuBuilder::addItem(QMenu *menu, const QString &title, bool enabled,
                                                  const KesPrefsItemInfoPtr &item, const Handler &handler,
                                                  Run command)
{
    QAction *action = menu->addAction(title);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu, [item, handler, command = std::move(command)] {
        if (const auto strong = handler.lock())
            command(*strong, item);
    });
    return action;
}

// Returns null for a null row, so callers must test the result before showing it. Otherwise the
// caller owns the menu, and the submenus go with it.
std::unique_ptr<QMenu> KesLayoutItemCommandMenuBuilder::menuForItem(const KesPrefsItemInfoPtr &item,
                                                                    bool includeSettings, Handler handler)
{
    if (!item)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    // Shared by the rename, icon and presentation items below; the colour menu reads the same flag
    // for itself.
    const bool p = item->presentationCommandsEnabled();

    // Kind 3 is a separator: it has no name, icon or extension items, so the build ends here.
    if (item->kind() == 3) {
        addSeparatorItems(menu.get(), item, handler);
        return menu;
    }
    // Kind 1 is an action; whatever remains is worded as a folder.
    const bool action = item->kind() == 1;
    // Two different refusals: a row without settings has no item at all, while a handler that
    // cannot show them yet leaves the item visible but disabled.
    if (action && includeSettings && item->actionSettingsEnabled()) {
        addItem(menu.get(), t("Action Settings"), can(handler, Command::ActionSettings), item, handler,
                [](auto &h, const auto &row) { h.showActionSettingsCommand(row); });
        menu->addSeparator();
    }
    addItem(menu.get(), t("Rename…"), p && can(handler, Command::Rename), item, handler,
            [](auto &h, const auto &row) { h.renameLayoutItemCommand(row); });
    QMenu *icon = menu->addMenu(t("Icon"));
    icon->menuAction()->setEnabled(p);
    addItem(icon, t("Change Icon…"), p && can(handler, Command::ChangeIcon), item, handler,
            [](auto &h, const auto &row) { h.changeLayoutItemIconCommand(row); });
    // Needs an icon override to remove; a row already showing its default icon gets the item
    // disabled.
    addItem(icon, t("Reset to Default Icon"), p && !item->iconSpecifierOverride().isEmpty(), item, handler,
            [](auto &h, const auto &row) { h.resetLayoutItemIconCommand(row); });
    if (action)
        addItem(menu.get(), t("Duplicate"), item->duplicationCommandsEnabled(), item, handler,
                [](auto &h, const auto &row) { h.duplicateLayoutItemCommand(row); });
    menu->addSeparator();
    QAction *remove =
        addItem(menu.get(), action ? t("Delete") : t("Delete Folder"), item->isDeletable(), item, handler,
                [](auto &h, const auto &row) { h.deleteLayoutItemCommand(row); });
    showKey(remove, Qt::Key_Delete);
    menu->addSeparator();
    if (action) {
        QAction *enabled = addItem(menu.get(), t("Enabled"), true, item, handler,
                                   [](auto &h, const auto &row) { h.setLayoutItemEnabledCommand(row); });
        // The check mark shows the row's state at build time. The command receives only the row,
        // not the new check state, so the handler has to work out the toggle from the row.
        enabled->setCheckable(true);
        enabled->setChecked(item->isEnabled());
    }
    QMenu *showAs = menu->addMenu(t("Show As"));
    showAs->menuAction()->setEnabled(p);
    // Mode 1 is the icon and 2 the text; a row with another mode shows neither checked. The lambda
    // copies the mode because it runs long after the loop has ended.
    for (const auto &[title, mode] : {std::pair{"Icon", 1}, std::pair{"Text", 2}}) {
        QAction *entry = addItem(showAs, t(title), p, item, handler, [mode](auto &h, const auto &row) {
            h.setLayoutItemPresentationModeCommand(row, mode);
        });
        entry->setCheckable(true);
        entry->setChecked(item->presentationMode() == mode);
    }
    if (KesActionColor::colorFeaturesEnabled())
        addColorMenu(menu.get(), item, handler);
    if (action) {
        menu->addSeparator();
        addExtensionMenu(menu.get(), item, handler);
    }
    return menu;
}

void KesLayoutItemCommandMenuBuilder::addSeparatorItems(QMenu *menu, const KesPrefsItemInfoPtr &item,
                                                        const Handler &handler)
{
    QMenu *style = menu->addMenu(t("Separator Style"));
    // Style 0 is a section break and 1 a page break; the value sent to the handler is the one
    // compared for the check mark.
    for (const auto &[title, value] : {std::pair{"Section Break", 0}, std::pair{"Page Break", 1}}) {
        QAction *entry = addItem(style, t(title), true, item, handler, [value](auto &h, const auto &row) {
            h.setLayoutItemSeparatorStyleCommand(row, value);
        });
        entry->setCheckable(true);
        entry->setChecked(item->separatorStyle() == value);
    }
    menu->addSeparator();
    addInsertionPointItems(menu, item, handler);
    menu->addSeparator();
    QAction *remove = addItem(menu, t("Delete Separator"), item->isDeletable(), item, handler,
                              [](auto &h, const auto &row) { h.deleteLayoutItemCommand(row); });
    showKey(remove, Qt::Key_Delete);
}

void KesLayoutItemCommandMenuBuilder::addInsertionPointItems(QMenu *menu, const KesPrefsItemInfoPtr &item,
                                                             const Handler &handler)
{
    // Point 1 is above and 2 below. The value is sent even if it is already set: on a row with
    // point 1, "Insert New Actions Above" is checked and sends 1 again, which the handler takes as
    // removal.
    for (const auto &[title, value] :
         {std::pair{"Insert New Actions Above", 1}, std::pair{"Insert New Actions Below", 2}}) {
        QAction *entry = addItem(menu, t(title), true, item, handler, [value](auto &h, const auto &row) {
            h.setLayoutItemInsertionPointCommand(row, value);
        });
        entry->setCheckable(true);
        entry->setChecked(item->insertionPoint() == value);
    }
}

void KesLayoutItemCommandMenuBuilder::addColorMenu(QMenu *menu, const KesPrefsItemInfoPtr &item,
                                                   const Handler &handler)
{
    const bool p = item->presentationCommandsEnabled();
    QMenu *colors = menu->addMenu(t("Color"));
    colors->menuAction()->setEnabled(p);
    // Sends a null key, while the check below uses isEmpty, so a null and an empty key both count
    // as no colour.
    QAction *none = addItem(colors, t("None"), p, item, handler,
                            [](auto &h, const auto &row) { h.setLayoutItemColorCommand(row, QString()); });
    // No colour is drawn in the menu's own text colour, so the swatch follows the palette.
    none->setIcon(swatch(colors->palette().color(QPalette::WindowText)));
    none->setCheckable(true);
    none->setChecked(item->colorKey().isEmpty());
    colors->addSeparator();
    for (const QString &key : KesActionColor::orderedKeys()) {
        QAction *entry = addItem(colors, KesActionColor::localizedNameForKey(key), p, item, handler,
                                 [key](auto &h, const auto &row) { h.setLayoutItemColorCommand(row, key); });
        entry->setIcon(swatch(KesActionColor::colorForKey(key)));
        entry->setCheckable(true);
        // A stored key that is not among the ordered keys leaves every entry unchecked, including
        // None.
        entry->setChecked(item->colorKey() == key);
    }
}

void KesLayoutItemCommandMenuBuilder::addExtensionMenu(QMenu *menu, const KesPrefsItemInfoPtr &item,
                                                       const Handler &handler)
{
    // Without a provider the whole submenu is disabled and cannot be opened, whatever its items
    // allow.
    const bool hasProvider = !item->providerIdentifier().isEmpty();
    QMenu *extension = menu->addMenu(t("Extension"));
    extension->menuAction()->setEnabled(hasProvider);
    addItem(extension, t("Extension Info"), hasProvider && can(handler, Command::ExtensionInfo), item,
            handler, [](auto &h, const auto &row) { h.showExtensionInfoCommand(row); });
    // Follows the row's duplication flag rather than the provider check used by its neighbours.
    addItem(extension, t("New Instance"),
            item->duplicationCommandsEnabled() && can(handler, Command::NewInstance), item, handler,
            [](auto &h, const auto &row) { h.newExtensionInstanceCommand(row); });
    addItem(extension, t("View Source"),
            hasProvider && item->providerHasViewableSource() && can(handler, Command::ViewSource), item,
            handler, [](auto &h, const auto &row) { h.viewExtensionSourceCommand(row); });
    // An empty QUrl is not valid, so a provider with no origin address gets this item disabled.
    addItem(extension, t("View Web Page"),
            item->providerProvenance().originURL.isValid() && can(handler, Command::ViewWebPage), item,
            handler, [](auto &h, const auto &row) { h.viewExtensionWebPageCommand(row); });
}
