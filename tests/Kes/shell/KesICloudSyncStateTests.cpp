/*
 * Drives the sync settings logic through a set of injected callbacks and checks the stored
 * defaults, the reload calls and the message shown to the user. The fixture points the
 * process-wide defaults and the data folder at throwaway ones before each test and puts them back
 * afterwards. Its callbacks read fixture members, so a test can change the account status, sync
 * error or power mode and see the effect through the same object. Reloads and status answers may
 * arrive on a later event loop turn, so tests pump the loop before checking them.
 */
#include "Kes/shell/KesICloudSyncState.h"

#include "Kes/shell/core/KesAppInfo.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/store/linux/FolderStoreMirrorService.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class KesICloudSyncStateTest : public ::testing::Test {
protected:
    // Shared by the test and the code under test: SetUp installs this object as the global
    // defaults, so a value set here is what the code reads, and a value it writes can be inspected
    // here.
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
    QString m_dataHome = kestest::makeTempDir();
    // Read while the fixture is constructed, before SetUp overwrites the variable, so TearDown
    // still has the earlier value.
    QByteArray m_savedDataHome = qgetenv("XDG_DATA_HOME");
    std::shared_ptr<KesCoreDataManager> m_store;
    // Callback names in the order they were invoked; tests compare the whole list to check order
    // as well as presence.
    QStringList m_calls;
    QString m_syncError;
    bool m_lowPower = false;
    int m_accountStatus = KesICloudSyncState::Available;

    void SetUp() override
    {
        // The variable has to point at the temporary folder before the store is created further
        // down.
        qputenv("XDG_DATA_HOME", m_dataHome.toLocal8Bit());
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(m_defaults);
        m_store = std::make_shared<KesCoreDataManager>(QStringLiteral("Kestrix"));
    }
    void TearDown() override
    {
        XVDefaults::setDefaultsForTesting(nullptr);
        HVAppInfo::resetForTesting();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    /// withMirror: a store mirror that answers the account status, as the folder mirror will.
    std::unique_ptr<KesICloudSyncState> make(bool withMirror)
    {
        KesICloudSyncState::Services services;
        services.store = m_store;
        // Left empty when there is no mirror; that missing callback is how the code learns that
        // sync has nothing to talk to.
        if (withMirror)
            services.requestAccountStatus = [this](std::function<void(int)> answer) {
                answer(m_accountStatus);
            };
        services.currentSyncErrorMessage = [this] {
            return m_syncError;
        };
        services.resetSyncHealth = [this] {
            m_calls.append("resetSyncHealth");
        };
        services.hasInstalledExtensions = [] {
            return false;
        };
        services.reloadInstalledExtensions = [this] {
            m_calls.append("reloadExtensions");
        };
        services.reloadActionsFromLayout = [this] {
            m_calls.append("reloadActions");
        };
        services.lowPowerMode = [this] {
            return m_lowPower;
        };
        return std::make_unique<KesICloudSyncState>(services);
    }
};

TEST_F(KesICloudSyncStateTest, WithoutAMirrorSyncIsUnavailableAndANewUserIsNotSwitchedOn)
{
    auto sync = make(false);
    EXPECT_EQ(sync->prefsICloudUnavailableMessage(),
              std::optional<QString>("No sync folder is set (the setting SyncFolder)"));
    ASSERT_TRUE(HVAppInfo::firstRun());
    sync->enableICloudSyncByDefaultForNewUserIfNeeded();
    // Checks for the key rather than its value, because a stored false would mean that the user
    // had made a choice.
    EXPECT_FALSE(m_defaults->persistentDomain().contains("EnableICloudSync"));
    EXPECT_FALSE(sync->prefsICloudSyncEnabled());
}

TEST_F(KesICloudSyncStateTest, WithAMirrorANewUserStartsWithSyncOn)
{
    // A folder is needed as well as the status callback: with the callback alone, a new user is
    // not switched on, as the last test shows.
    m_defaults->setObject(m_dataHome, "SyncFolder");
    auto sync = make(true);
    sync->enableICloudSyncByDefaultForNewUserIfNeeded();
    EXPECT_TRUE(m_defaults->boolForKey("EnableICloudSync"));
    EXPECT_TRUE(sync->prefsICloudSyncEnabled());

    // A user who once switched it off keeps it off.
    sync->prefsSetICloudSyncEnabled(false);
    // A second object over the same defaults and store acts as a later start, so only what was
    // stored can keep sync off.
    auto again = make(true);
    again->enableICloudSyncByDefaultForNewUserIfNeeded();
    EXPECT_FALSE(again->prefsICloudSyncEnabled());
}

TEST_F(KesICloudSyncStateTest, SwitchingReloadsOnTheNextTurnAndTheSameValueDoesNothing)
{
    auto sync = make(true);
    // Sync is already off, so this is no change: nothing is reset or reloaded, and no key is
    // written. The short pump gives a wrongly queued reload time to appear.
    sync->prefsSetICloudSyncEnabled(false);
    kestest::pumpFor(20);
    EXPECT_TRUE(m_calls.isEmpty());
    EXPECT_FALSE(m_defaults->persistentDomain().contains("EnableICloudSync"));

    sync->prefsSetICloudSyncEnabled(true);
    // Only the health reset happens inside the call. The two reloads are queued, extensions first
    // and then actions.
    EXPECT_EQ(m_calls, QStringList{"resetSyncHealth"}) << "the reload comes after the call returned";
    EXPECT_TRUE(m_store->iCloudSyncEnabled());
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_calls.size() == 3; }));
    EXPECT_EQ(m_calls, (QStringList{"resetSyncHealth", "reloadExtensions", "reloadActions"}));
}

TEST_F(KesICloudSyncStateTest, TheMessageFollowsTheAccountStatusThenTheSyncLogThenLowPowerMode)
{
    struct Case {
        int status;
        QString syncError;
        bool lowPower;
        std::optional<QString> message;
    };
    // Rows set several conditions at once to fix their order. A missing account hides "Quota
    // exceeded", and that error in turn hides low power mode. An undetermined status has no
    // message of its own, so the sync error shows through.
    const QList<Case> cases{
        {KesICloudSyncState::NoAccount, "Quota exceeded", false, QString("No sync folder chosen")},
        {KesICloudSyncState::Restricted, "", false, QString("The sync folder can be written by other users")},
        {KesICloudSyncState::TemporarilyUnavailable, "", true, QString("The sync folder is missing")},
        {KesICloudSyncState::Available, "Quota exceeded", true, QString("Quota exceeded")},
        {KesICloudSyncState::Available, "", true, QString("Low Power Mode may delay syncing")},
        {KesICloudSyncState::Available, "", false, std::nullopt},
        {KesICloudSyncState::CouldNotDetermine, "Quota exceeded", false, QString("Quota exceeded")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        m_accountStatus = c.status;
        m_syncError = c.syncError;
        m_lowPower = c.lowPower;
        auto sync = make(true);
        // Creating the object does not ask for the status; it stays undetermined until the
        // refresh.
        EXPECT_EQ(sync->cachedICloudAccountStatus(), KesICloudSyncState::CouldNotDetermine);
        sync->refreshICloudAccountStatus();
        ASSERT_TRUE(kestest::pumpUntil([&] { return sync->cachedICloudAccountStatus() == c.status; }));
        EXPECT_EQ(sync->prefsICloudUnavailableMessage(), c.message);
    }
}

TEST_F(KesICloudSyncStateTest, AFolderChosenLaterTakesEffectAtOnce)
{
    // The account status is the folder mirror's answer for the folder set at the moment it is asked.
    const QString shared = kestest::makeTempDir();
    ::chmod(QFile::encodeName(shared).constData(), 0700);
    KesICloudSyncState::Services services;
    services.store = m_store;
    services.requestAccountStatus = [](std::function<void(int)> answer) {
        // Built afresh for each request and reading the folder through the global defaults, so a
        // changed setting counts from the next refresh.
        platform::FolderStoreMirrorService mirror(
            [] { return XVDefaults::defaults().stringForKey("SyncFolder"); });
        answer(mirror.folderStatus());
    };
    // The callbacks not set here stay empty although this test switches sync on, so the class has
    // to check a callback before calling it; invoking an empty std::function throws.
    services.reloadActionsFromLayout = [this] {
        m_calls.append("reloadActions");
    };
    KesICloudSyncState sync(services);
    const auto messageAfterRefresh = [&] {
        sync.refreshICloudAccountStatus();
        kestest::pumpFor(20);
        return sync.prefsICloudUnavailableMessage();
    };

    // A new user without a folder is not switched on, and is told why sync cannot work.
    sync.enableICloudSyncByDefaultForNewUserIfNeeded();
    EXPECT_FALSE(sync.prefsICloudSyncEnabled());
    EXPECT_EQ(messageAfterRefresh(), std::optional<QString>("No sync folder chosen"));

    QString error;
    // Both a missing folder and a relative path are refused, and neither leaves anything behind in
    // the setting.
    EXPECT_FALSE(sync.setSyncFolder(shared + "/nowhere", &error));
    EXPECT_EQ(error, "The sync folder must be an existing folder: " + shared + "/nowhere");
    EXPECT_FALSE(sync.setSyncFolder("relative/folder", &error));
    EXPECT_EQ(sync.syncFolder(), "");

    // Switching on queues its own reload. Pumping and then clearing the list makes sure that a
    // later "reloadActions" can only come from the folder change.
    sync.prefsSetICloudSyncEnabled(true);
    kestest::pumpFor(20);
    m_calls.clear();
    ASSERT_TRUE(sync.setSyncFolder(shared + "/", &error)) << error.toStdString();
    // The trailing slash given to setSyncFolder is gone from the stored path.
    EXPECT_EQ(m_defaults->stringForKey("SyncFolder"), shared);
    // No refresh is requested here: setSyncFolder has to ask for the new status itself.
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return sync.cachedICloudAccountStatus() == KesICloudSyncState::Available; }));
    EXPECT_EQ(sync.prefsICloudUnavailableMessage(), std::nullopt);
    // With sync on, the store reopens so that its mirror takes the new folder.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_calls.contains("reloadActions"); }));

    ::chmod(QFile::encodeName(shared).constData(), 0777);
    // The folder stays selected while its permissions change on disk, so the new message depends
    // on the refresh inspecting the folder again.
    EXPECT_EQ(messageAfterRefresh(), std::optional<QString>("The sync folder can be written by other users"));
    ::chmod(QFile::encodeName(shared).constData(), 0700);
    QDir(shared).removeRecursively();
    EXPECT_EQ(messageAfterRefresh(), std::optional<QString>("The sync folder is missing"));
    ASSERT_TRUE(sync.setSyncFolder("", &error));
    // Clearing the choice removes the key altogether, which brings back the state of a user who
    // never chose a folder.
    EXPECT_FALSE(m_defaults->persistentDomain().contains("SyncFolder"));
    EXPECT_EQ(messageAfterRefresh(), std::optional<QString>("No sync folder chosen"));
}

} // namespace
