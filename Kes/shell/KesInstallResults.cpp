/*
 * Turns the outcome of installs, loads and updates into what the user sees: a layout item, the
 * settings window, an alert or a sound. A successful install first gets its layout item, then the
 * Actions pane is shown, and last either the new item's settings sheet opens or the finishing step
 * is queued directly. Callbacks in the services are optional, and a step whose callback is absent
 * is left out. The settings window is looked up afresh each time, since it may not exist yet.
 */
#include "Kes/shell/KesInstallResults.h"

#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/notification/NotificationCenter.h"

namespace {
const QString kInstalledSound = QStringLiteral("Ridadu067");
} // namespace

KesInstallResults::KesInstallResults(Services services)
    : m_services(std::move(services)), m_self(std::make_shared<KesInstallResults *>(this))
{}

std::shared_ptr<KesPrefsPresenting> KesInstallResults::prefs() const
{
    return m_services.existingPrefs ? m_services.existingPrefs() : nullptr;
}

void KesInstallResults::extensionsInstallDidInstallExtension(const KesInstalledExtensionSummary &extension)
{
    KesLayoutEnsureResult ensured;
    if (m_services.ensureActionLayoutItem)
        ensured = m_services.ensureActionLayoutItem(extension.identifier);
    else
        ensured.error = KesMakeError(nullptr, QStringLiteral("There is no action layout yet"));
    // The extension itself is installed by now, so a missing layout item is logged and the rest
    // goes on; only the settings sheet is ruled out.
    if (!ensured.ok)
        XVLogError(QStringLiteral("Failed to add installed extension %@ to Action Layout: %@"),
                   extension.identifier, KesErrorChainDescription(ensured.error));

    if (const std::shared_ptr<KesPrefsPresenting> window = prefs())
        window->reloadActionsFromLayout();

    // The window exists by the time this runs: the pane is shown below.
    const std::function<void()> finish = [weakSelf = std::weak_ptr<KesInstallResults *>(m_self),
                                          identifier = extension.identifier] {
        // This may run long after the install, once a settings sheet is done with, so neither this
        // object nor the window is assumed to be still there.
        const std::shared_ptr<KesInstallResults *> self = weakSelf.lock();
        if (!self)
            return;
        if (const std::shared_ptr<KesPrefsPresenting> window = (*self)->prefs())
            window->flashActionsWithProviderIdentifier(identifier);
        if ((*self)->m_services.playSound)
            (*self)->m_services.playSound(kInstalledSound);
    };

    if (m_services.showPrefsWithPane)
        m_services.showPrefsWithPane(QStringLiteral("Actions"));
    // Posted before the settings sheet is opened below; afterwards, the notice would reach that
    // sheet as well.
    platform::NotificationCenter::defaultCenter().post(DismissAllSheetsNotification,
                                                       m_services.notificationSender);
    if (m_services.activate)
        m_services.activate();

    // Looked up again because showing the pane may have created the window since the first lookup.
    const std::shared_ptr<KesPrefsPresenting> window = prefs();
    // Only a newly made item leads to its settings. Installing an extension again whose item
    // already exists gives created false, so it goes straight to the flash and the sound.
    if (ensured.ok && ensured.created && extension.configurable && !ensured.createdItemIdentifier.isEmpty() &&
        window) {
        window->showActionSettingsSheetForLayoutItemIdentifier(ensured.createdItemIdentifier, finish);
        return;
    }
    // Queued rather than called, so the flash comes after this method has returned.
    XVDispatchMainAsync(finish);
}

void KesInstallResults::extensionsInstallDidFailWithError(const KesErrorPtr &error)
{
    // This code stands for a refused unsigned extension and ends without an alert.
    if (error && error->code() == UnsignedRefusedErrorCode)
        return;
    if (m_services.alerts)
        m_services.alerts->showAlert(QStringLiteral("Extension Install Error"),
                                     KesErrorChainDescription(error));
}

void KesInstallResults::extensionsRegistryDidFailToLoadExtensions(const QStringList &names)
{
    if (m_services.activate)
        m_services.activate();
    if (m_services.alerts)
        m_services.alerts->showAlert(
            QStringLiteral("Extension Load Error"),
            platform::format(QStringLiteral("Kestrix could not load the following extensions:\n\n%@"),
                             names.join(QStringLiteral(", "))));
}

void KesInstallResults::extensionsRegistryDidRefuseTamperedExtension(const QString &identifier,
                                                                     const KesErrorPtr &error)
{
    // Without an error to describe, the alert still names the extension by its identifier.
    if (m_services.alerts)
        m_services.alerts->showAlert(QStringLiteral("Extension Not Loaded"),
                                     error ? error->localizedDescription() : identifier);
}

void KesInstallResults::extensionUpdaterDidInstallUpdates()
{
    // Updates refresh a window that exists but never open one or bring the program forward.
    if (const std::shared_ptr<KesPrefsPresenting> window = prefs())
        window->reloadActionsFromLayout();
}
