#pragma once

// The application services the settings window reaches the rest of the program through, as far as the
// shell answers them now: the accessibility line, menu items for the window's own menus, software
// update, the extension updater, the sync switch and its state, and the clean-up horizon of layout
// edits. The layout's services join when the layout store is there.

#include "Kes/extensions/KesExtensionUpdating.h"

#include <QAction>
#include <QString>

#include <memory>
#include <optional>

class KesPrefsServices {
public:
    virtual ~KesPrefsServices() = default;

    virtual QString prefsAccessibilityInfoText() const = 0;
    virtual QString prefsAccessibilityInfoSymbol() const = 0;
    /// New menu items, owned by the parent.
    virtual QAction *prefsDebugConsoleMenuItem(QObject *parent) = 0;
    virtual QAction *prefsDeveloperSettingsMenuItem(QObject *parent) = 0;
    virtual QAction *prefsIconPickerMenuItem(QObject *parent) = 0;
    virtual QAction *prefsQuitMenuItem(QObject *parent) = 0;
    virtual void prefsOpenSoftwareUpdate() = 0;
    virtual std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const = 0;
    virtual bool prefsICloudSyncEnabled() const = 0;
    virtual void prefsSetICloudSyncEnabled(bool enabled) = 0;
    /// Why sync cannot work now; none when nothing stands in its way.
    virtual std::optional<QString> prefsICloudUnavailableMessage() const = 0;
    /// KesCleanupHorizonSeconds when above 0, else its default: trashed layout items older than this
    /// cannot be restored.
    virtual double prefsCleanupHorizonSeconds() const = 0;
};
