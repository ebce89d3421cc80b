/*
 * Builds one extension's menu from up to four commands, each pairing a handler with an enabled
 * flag. The items share one identifier, stored as action data and read back when an item is
 * triggered.
 */
#include "Kes/actionspane/KesExtensionCommandsMenu.h"

#include "Kes/prefs/KesLocalizedStrings.h"

#include <QAction>
#include <QMenu>

namespace {

void addCommand(QMenu *menu, const char *title, const KesExtensionCommandsMenu::Command &command,
                const QString &representedObject)
{
    QAction *action = menu->addAction(KesLocalizedStrings::text(QString::fromUtf8(title)));
    action->setEnabled(command.enabled);
    action->setData(representedObject);
    // A copy, because the caller's command may be gone by the time the item is triggered.
    const KesExtensionCommandsMenu::Handler handler = command.handler;
    QObject::connect(action, &QAction::triggered, action, [action, handler] {
        // Only a usable represented object reaches the handler.
        const QVariant data = action->data();
        if (handler && data.typeId() == QMetaType::QString && !data.toString().isEmpty())
            handler(data.toString());
    });
}

} // namespace

std::unique_ptr<QMenu> KesExtensionCommandsMenu::menu(const Command &info, const Command &newInstance,
                                                      const Command &viewSource, const Command &viewWebPage,
                                                      const QString &representedObject, bool includeInfo,
                                                      bool includeWebPage)
{
    auto menu = std::make_unique<QMenu>();
    if (includeInfo) {
        addCommand(menu.get(), "Extension Info", info, representedObject);
        // The last action is the item just added, so this must run before the separator is
        // appended.
        menu->actions().last()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        menu->addSeparator();
    }
    addCommand(menu.get(), "New Instance", newInstance, representedObject);
    menu->addSeparator();
    addCommand(menu.get(), "View Source", viewSource, representedObject);
    // Without a web page the menu ends at View Source, with no trailing separator.
    if (includeWebPage)
        addCommand(menu.get(), "View Web Page", viewWebPage, representedObject);
    return menu;
}
