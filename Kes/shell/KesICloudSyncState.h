#pragma once

// The sync switch of the settings window and what stands behind it: the setting EnableICloudSync and the
// store manager's switch kept equal, sync on by default for a new user, the cached account status and the
// "unavailable" message. Sync between installations goes through the store's folder mirror; the sync
// folder (setting SyncFolder) is this system's form of the account: while none is chosen the message says
// so, and nothing switches sync on by itself. Main thread.

#include "Kes/shell/core/KesCoreDataManager.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KesICloudSyncState {
public:
    enum AccountStatus {
        CouldNotDetermine = 0,
        Available = 1,
        Restricted = 2,
        NoAccount = 3,
        TemporarilyUnavailable = 4,
    };
    inline static const QString EnableICloudSyncKey = QStringLiteral("EnableICloudSync");
    inline static const QString SyncFolderKey = QStringLiteral("SyncFolder");
    inline static const QString UnavailableOnThisSystemMessage =
        QStringLiteral("No sync folder is set (the setting SyncFolder)");

    struct Services {
        std::shared_ptr<KesCoreDataManager> store;
        /// Asks the mirror for the account status; the answer may come on any thread. None while the
        /// program has no mirror: sync is then unavailable.
        std::function<void(std::function<void(int status)>)> requestAccountStatus;
        /// The sync log's current error text and its reset of recorded failures.
        std::function<QString()> currentSyncErrorMessage;
        std::function<void()> resetSyncHealth;
        std::function<bool()> hasInstalledExtensions;
        std::function<void()> reloadInstalledExtensions;
        /// The settings window's reloadActionsFromLayout (nothing when it was never opened).
        std::function<void()> reloadActionsFromLayout;
        std::function<bool()> lowPowerMode;
    };

    explicit KesICloudSyncState(Services services);

    bool syncAvailable() const { return bool(m_services.requestAccountStatus); }
    int cachedICloudAccountStatus() const { return m_cachedStatus; }

    bool prefsICloudSyncEnabled() const;
    void prefsSetICloudSyncEnabled(bool enabled);
    std::optional<QString> prefsICloudUnavailableMessage() const;

    /// The chosen sync folder, "" when none.
    QString syncFolder() const;
    /// Chooses the sync folder ("" for none): an existing folder given by its absolute path. The account
    /// status is asked again, and with sync on the store reopens so that its mirror uses the new folder.
    bool setSyncFolder(const QString &folder, QString *error = nullptr);

    void enableICloudSyncByDefaultForNewUserIfNeeded();
    void refreshICloudAccountStatus();
    /// The store's own mirroring receives changes; nothing is registered beyond it.
    void registerForCloudKitRemoteNotificationsIfSyncEnabled() {}

private:
    void reloadAfterSyncChange();

    Services m_services;
    int m_cachedStatus = CouldNotDetermine;
    std::shared_ptr<KesICloudSyncState *> m_self;
};
