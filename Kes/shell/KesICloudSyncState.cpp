/*
 * Writes a changed sync switch or sync folder to the defaults and then brings the running program
 * in line with it. Both changes end in reloadAfterSyncChange(), which reopens the store and then
 * reloads what is shown from it in a later turn of the main thread. The account status takes its
 * own path: it is requested, cached when the answer arrives and read from the cache when the
 * message is made.
 */
#include "Kes/shell/KesICloudSyncState.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QDir>
#include <QFileInfo>

KesICloudSyncState::KesICloudSyncState(Services services)
    : m_services(std::move(services)), m_self(std::make_shared<KesICloudSyncState *>(this))
{}

bool KesICloudSyncState::prefsICloudSyncEnabled() const
{
    return m_services.store && m_services.store->iCloudSyncEnabled();
}

void KesICloudSyncState::prefsSetICloudSyncEnabled(bool enabled)
{
    // Without a store nothing is written, so the setting cannot say "on" while no store follows
    // it.
    if (!m_services.store || enabled == m_services.store->iCloudSyncEnabled())
        return;
    // Storing either value also records that a choice was made: enabling by default looks for the
    // key, not for its value.
    XVDefaults::defaults().setObject(enabled, EnableICloudSyncKey);
    m_services.store->setICloudSyncEnabled(enabled);
    if (m_services.resetSyncHealth)
        m_services.resetSyncHealth();
    reloadAfterSyncChange();
}

void KesICloudSyncState::reloadAfterSyncChange()
{
    // The caller returns before the reload starts, and the weak reference drops the reload if this
    // object is gone by then.
    XVDispatchMainAsync([weakSelf = std::weak_ptr<KesICloudSyncState *>(m_self)] {
        const std::shared_ptr<KesICloudSyncState *> self = weakSelf.lock();
        if (!self)
            return;
        const Services &services = (*self)->m_services;
        KesErrorPtr error;
        // A failed reload is only logged; the extensions and the actions are still reloaded after
        // it.
        if (services.store && !services.store->reload(&error))
            XVLogError(QStringLiteral("Reloading the store after a sync switch failed: %@"),
                       error ? error->localizedDescription() : QString());
        if (services.reloadInstalledExtensions)
            services.reloadInstalledExtensions();
        if (services.reloadActionsFromLayout)
            services.reloadActionsFromLayout();
        (*self)->registerForCloudKitRemoteNotificationsIfSyncEnabled();
    });
}

std::optional<QString> KesICloudSyncState::prefsICloudUnavailableMessage() const
{
    if (!syncAvailable())
        return UnavailableOnThisSystemMessage;
    // The first reason that applies wins: with NoAccount cached and a sync error present, the
    // answer is "No sync folder chosen". CouldNotDetermine, the value before any answer, and
    // Available fall through to the checks below.
    switch (m_cachedStatus) {
    // The account of this system is the sync folder.
    case Restricted:
        return QStringLiteral("The sync folder can be written by other users");
    case NoAccount:
        return QStringLiteral("No sync folder chosen");
    case TemporarilyUnavailable:
        return QStringLiteral("The sync folder is missing");
    default:
        break;
    }
    const QString syncError =
        m_services.currentSyncErrorMessage ? m_services.currentSyncErrorMessage() : QString();
    if (!syncError.isEmpty())
        return syncError;
    if (m_services.lowPowerMode && m_services.lowPowerMode())
        return QStringLiteral("Low Power Mode may delay syncing");
    return std::nullopt;
}

void KesICloudSyncState::enableICloudSyncByDefaultForNewUserIfNeeded()
{
    // Stored "on" without a folder would switch sync on silently the day one is chosen.
    if (!syncAvailable() || syncFolder().isEmpty())
        return;
    if (XVDefaults::defaults().persistentDomain().contains(EnableICloudSyncKey) || !HVAppInfo::firstRun())
        return;
    // Installed extensions count as a sign of earlier use, even on a first run with no stored
    // setting.
    if (m_services.hasInstalledExtensions && m_services.hasInstalledExtensions())
        return;
    prefsSetICloudSyncEnabled(true);
}

void KesICloudSyncState::refreshICloudAccountStatus()
{
    if (!m_services.requestAccountStatus)
        return;
    m_services.requestAccountStatus([weakSelf = std::weak_ptr<KesICloudSyncState *>(m_self)](int status) {
        // The answer may arrive on another thread, so the cached status is written on the main
        // thread, where it is also read.
        XVDispatchMainAsync([weakSelf, status] {
            if (const std::shared_ptr<KesICloudSyncState *> self = weakSelf.lock())
                (*self)->m_cachedStatus = status;
        });
    });
}

QString KesICloudSyncState::syncFolder() const
{
    return XVDefaults::defaults().stringForKey(SyncFolderKey).trimmed();
}

bool KesICloudSyncState::setSyncFolder(const QString &folder, QString *error)
{
    const QString chosen = folder.trimmed();
    // Empty means "no folder" and skips both tests. A refused folder leaves the stored one as it
    // was.
    if (!chosen.isEmpty() && (QDir::isRelativePath(chosen) || !QFileInfo(chosen).isDir())) {
        if (error)
            *error = QStringLiteral("The sync folder must be an existing folder: %1").arg(chosen);
        return false;
    }
    // Cleaning lets equal spellings compare equal: with "/data/sync" stored, "/data/sync/ " is
    // trimmed and cleaned to the same text, so nothing is reloaded.
    const QString cleaned = chosen.isEmpty() ? QString() : QDir::cleanPath(chosen);
    if (cleaned == syncFolder())
        return true;
    if (cleaned.isEmpty())
        XVDefaults::defaults().removeObjectForKey(SyncFolderKey);
    else
        XVDefaults::defaults().setObject(cleaned, SyncFolderKey);
    // Asked only after the setting is written; the cache keeps the old status until the answer
    // comes. With sync off, this is all that follows a change of folder.
    refreshICloudAccountStatus();
    if (prefsICloudSyncEnabled()) {
        if (m_services.resetSyncHealth)
            m_services.resetSyncHealth();
        reloadAfterSyncChange();
    }
    return true;
}
