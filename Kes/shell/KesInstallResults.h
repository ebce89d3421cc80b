#pragma once

// What the user sees of the extension installer's and the installed registry's results: the new
// extension's actions put into the layout and flashed in the settings window (after its settings sheet
// when it is new and configurable), and alerts for failures. The questions before an install are
// KesExtensionInstallQuestion's, asked by the program's installer with a completion. The installer calls
// these on the thread of the install request, which is the main thread (installs start from the status
// item and from opened files and URLs).

#include "Kes/extensions/KesExtensionsRegistryDelegate.h"
#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesPrefsPresenting.h"

#include "Platform/foundation/KesError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// The installed extension as these results need it.
struct KesInstalledExtensionSummary {
    QString identifier;
    QString localizedName;
    bool configurable = false;
};

/// What adding an extension's action to the layout gave.
struct KesLayoutEnsureResult {
    bool ok = false;
    bool created = false;
    QString createdItemIdentifier;
    KesErrorPtr error;
};

class KesInstallResults : public KesExtensionsRegistryDelegate {
public:
    /// The code of a refused unsigned extension; no failure alert is shown for it.
    static constexpr qint64 UnsignedRefusedErrorCode = 201;
    inline static const QString DismissAllSheetsNotification =
        QStringLiteral("KesPrefsDismissAllSheetsNotification");

    struct Services {
        std::shared_ptr<KesAlerts> alerts;
        /// The settings window controller when it exists (never made here).
        std::function<std::shared_ptr<KesPrefsPresenting>()> existingPrefs;
        std::function<bool(const QString &pane)> showPrefsWithPane;
        /// The actions coordinator's ensureActionLayoutItemForProviderIdentifier; without one the step
        /// fails with its log line.
        std::function<KesLayoutEnsureResult(const QString &providerIdentifier)> ensureActionLayoutItem;
        std::function<void(const QString &soundName)> playSound;
        /// Brings the program to the front.
        std::function<void()> activate;
        /// The sender of the dismiss-sheets notification.
        const void *notificationSender = nullptr;
    };

    explicit KesInstallResults(Services services);

    void extensionsInstallDidInstallExtension(const KesInstalledExtensionSummary &extension);
    void extensionsInstallDidFailWithError(const KesErrorPtr &error);
    void extensionsRegistryDidFailToLoadExtensions(const QStringList &names) override;
    /// An alert naming the extension (the error's text does) that was not loaded.
    void extensionsRegistryDidRefuseTamperedExtension(const QString &identifier,
                                                      const KesErrorPtr &error) override;
    void extensionUpdaterDidInstallUpdates();

private:
    std::shared_ptr<KesPrefsPresenting> prefs() const;

    Services m_services;
    // The finishing step runs later; it holds this weakly.
    std::shared_ptr<KesInstallResults *> m_self;
};
