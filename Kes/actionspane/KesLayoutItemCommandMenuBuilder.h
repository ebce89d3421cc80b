#pragma once

// The command menu of one layout row, the same in its context menu, behind its menu button and (without
// "Action Settings") in the action settings sheet's header: property items checked for the row's values,
// each item's enabled state fixed when the menu is built. Items call the handler with the row; the
// menu holds the handler weakly, so a menu left open after the pane went does nothing.

#include "Kes/actionspane/KesLayoutItemCommandHandling.h"
#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QMenu>

#include <memory>

class KesLayoutItemCommandMenuBuilder {
public:
    static std::unique_ptr<QMenu> menuForItem(const KesPrefsItemInfoPtr &item, bool includeSettings,
                                              std::weak_ptr<KesLayoutItemCommandHandling> handler);

private:
    using Handler = std::weak_ptr<KesLayoutItemCommandHandling>;
    using Run = std::function<void(KesLayoutItemCommandHandling &, const KesPrefsItemInfoPtr &)>;

    static QAction *addItem(QMenu *menu, const QString &title, bool enabled, const KesPrefsItemInfoPtr &item,
                            const Handler &handler, Run command);
    static void addSeparatorItems(QMenu *menu, const KesPrefsItemInfoPtr &item, const Handler &handler);
    static void addInsertionPointItems(QMenu *menu, const KesPrefsItemInfoPtr &item, const Handler &handler);
    static void addColorMenu(QMenu *menu, const KesPrefsItemInfoPtr &item, const Handler &handler);
    static void addExtensionMenu(QMenu *menu, const KesPrefsItemInfoPtr &item, const Handler &handler);
};
