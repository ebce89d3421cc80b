#pragma once

// The application services the settings window reaches the rest of the program through: the
// accessibility line, menu items for the window's own menus, software update, the action layout and its
// providers, the one road of layout edits, the extension updater, the sync switch and its state, and the
// program updates. All are answered on the main thread.

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesExtensionUpdating.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/layout/KesLayoutEdit.h"
#include "Kes/layout/KesLayoutEditResult.h"
#include "Kes/layout/KesLayoutSnapshot.h"
#include "Platform/foundation/KesError.h"

#include <QAction>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class KesUpdatesController;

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
    /// The layout as the store holds it at the time of the call; an empty snapshot before the store.
    virtual std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const = 0;
    /// Every built-in and installed provider.
    virtual QList<KesActionProviderPtr> prefsActionProviders() const = 0;
    virtual KesActionProviderPtr prefsActionProviderWithIdentifier(const QString &identifier) const = 0;
    /// The single road of every layout change the settings make; trashed items older than the clean-up
    /// horizon cannot be restored. Null with the error set when the edit was refused or not saved.
    virtual KesLayoutEditResultPtr prefsApplyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                        KesErrorPtr *error = nullptr) = 0;
    /// The resolved action behind a layout row; null when the row is not a resolvable action.
    virtual KesResolvedActionItemPtr
    prefsResolvedActionItemWithLayoutItemIdentifier(const QString &identifier) const = 0;
    virtual std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const = 0;
    virtual bool prefsICloudSyncEnabled() const = 0;
    virtual void prefsSetICloudSyncEnabled(bool enabled) = 0;
    /// Why sync cannot work now; none when nothing stands in its way.
    virtual std::optional<QString> prefsICloudUnavailableMessage() const = 0;
    /// The folder sync goes through, this system's form of the sync account; "" while none is chosen.
    virtual QString prefsSyncFolder() const { return {}; }
    /// Chooses the sync folder ("" for none); false with the reason when the folder cannot be used.
    virtual bool prefsSetSyncFolder(const QString &folder, QString *error)
    {
        (void)folder;
        if (error)
            *error = QStringLiteral("Sync is not available");
        return false;
    }
    /// KesCleanupHorizonSeconds when above 0, else its default: trashed layout items older than this
    /// cannot be restored.
    virtual double prefsCleanupHorizonSeconds() const = 0;
    /// The program updates; null while this build has none.
    virtual std::shared_ptr<KesUpdatesController> prefsUpdatesController() const = 0;
};
