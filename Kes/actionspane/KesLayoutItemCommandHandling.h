#pragma once

// What receives the commands of a layout row's menu: the Actions pane, and the action settings sheet
// through the pane. Each takes the row the menu was built for (the menu holds it while it is open).

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QString>

class KesLayoutItemCommandHandling {
public:
    virtual ~KesLayoutItemCommandHandling() = default;

    virtual void showActionSettingsCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void renameLayoutItemCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void changeLayoutItemIconCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void resetLayoutItemIconCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void duplicateLayoutItemCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void deleteLayoutItemCommand(const KesPrefsItemInfoPtr &item) = 0;
    /// Toggles an action's enabled state.
    virtual void setLayoutItemEnabledCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void setLayoutItemPresentationModeCommand(const KesPrefsItemInfoPtr &item, qint32 mode) = 0;
    virtual void setLayoutItemSeparatorStyleCommand(const KesPrefsItemInfoPtr &item, qint32 style) = 0;
    /// The row's own point again removes it.
    virtual void setLayoutItemInsertionPointCommand(const KesPrefsItemInfoPtr &item,
                                                    qint32 insertionPoint) = 0;
    /// A null key: no colour.
    virtual void setLayoutItemColorCommand(const KesPrefsItemInfoPtr &item, const QString &colorKey) = 0;
    virtual void showExtensionInfoCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void newExtensionInstanceCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void viewExtensionSourceCommand(const KesPrefsItemInfoPtr &item) = 0;
    virtual void viewExtensionWebPageCommand(const KesPrefsItemInfoPtr &item) = 0;

    /// Which commands can run at all yet; a menu shows the others disabled.
    enum class Command {
        ActionSettings,
        Rename,
        ChangeIcon,
        ExtensionInfo,
        NewInstance,
        ViewSource,
        ViewWebPage
    };
    virtual bool canPerformCommand(Command command) const = 0;
};
