// The keychain helper over the in-memory keychain: scopes, equal values, deletion in both scopes, bulk
// removal by prefix, locked keyrings and failed writes (an alert that never shows the secret).

#include "Kes/extensions/KesKeychainHelper.h"
#include "Platform/keychain/fake/MemoryKeychain.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kService = KesKeychainHelper::kService;

// The shared keychain and the alert presenter are static state of the process, so each test
// installs its own pair in SetUp and takes it away in TearDown. The tests then drive the static
// helper functions and check the results against the fake keychain, the collected alerts and the
// recorded log.
class KeychainHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Keychain::setShared(m_keychain);
        KesKeychainHelper::setAlertPresenter([this](const QString &message, const QString &informative) {
            m_alerts.append(message + " | " + informative);
        });
    }
    void TearDown() override
    {
        // The order matters: pending writes finish first, then the short pump lets callbacks they
        // queued run. Both happen while the presenter, which holds this fixture's address, and the
        // fake keychain are still in place. Clearing them earlier would let a late alert or write
        // miss this test's objects.
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        KesKeychainHelper::setAlertPresenter(nullptr);
        platform::Keychain::setShared(nullptr);
    }

    /// Runs the asynchronous setter and waits for its completion on the main queue.
    std::pair<bool, KesErrorPtr> set(const QString &value, const QString &account, bool sync,
                                     const QString &label = QStringLiteral("Kestrix: x"))
    {
        bool done = false;
        std::pair<bool, KesErrorPtr> outcome;
        KesKeychainHelper::setPassword(value, account, sync, label, [&](bool success, KesErrorPtr error) {
            outcome = {success, error};
            done = true;
        });
        // The lambda writes to locals of this function by reference, so the completion has to
        // arrive before the function returns.
        EXPECT_TRUE(kestest::pumpUntil([&] { return done; }));
        KesKeychainHelper::waitForPendingWritesForTesting();
        return outcome;
    }

    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    QStringList m_alerts;
    platform::ScopedRecordingSystemLog m_log;
};

TEST_F(KeychainHelperTest, StoresReadsAndDeletesPerScope)
{
    EXPECT_TRUE(set("s3cret", "item#L1#key", true).first);
    EXPECT_EQ(KesKeychainHelper::passwordForIdentifier("item#L1#key", true), QStringLiteral("s3cret"));
    // A missing entry reads as a null string, which isNull tells apart from a stored value. The
    // value written with sync true is not visible to a read with sync false.
    EXPECT_TRUE(KesKeychainHelper::passwordForIdentifier("item#L1#key", false).isNull());
    EXPECT_EQ(m_keychain->storedLabel(kService, "item#L1#key", true), QStringLiteral("Kestrix: x"));

    // The same value again writes nothing.
    m_keychain->clearCalls();
    EXPECT_TRUE(set("s3cret", "item#L1#key", true).first);
    // The single find shows that the setter reads the stored value first and skips the write when
    // it is equal.
    EXPECT_EQ(m_keychain->calls(), QStringList{"find item#L1#key sync=1"});

    // Switching the option to local writes locally; deleting later removes both copies.
    EXPECT_TRUE(set("s3cret", "item#L1#key", false).first);
    // The local write leaves the synchronised copy in place, so two copies exist when the deletion
    // below runs.
    EXPECT_TRUE(m_keychain->storedData(kService, "item#L1#key", true));
    // A null value means deletion. It is passed with sync false, yet both scopes are empty
    // afterwards.
    EXPECT_TRUE(set(QString(), "item#L1#key", false).first);
    EXPECT_FALSE(m_keychain->storedData(kService, "item#L1#key", false));
    EXPECT_FALSE(m_keychain->storedData(kService, "item#L1#key", true));
    // Deleting what does not exist succeeds.
    EXPECT_TRUE(set(QString(), "item#L1#key", true).first);

    EXPECT_TRUE(KesKeychainHelper::setPasswordSynchronously("v2", "item#L2#key", true, "Kestrix"));
    EXPECT_EQ(KesKeychainHelper::passwordForIdentifier("item#L2#key", true), QStringLiteral("v2"));
    // An empty, non-null string deletes as well: the read that follows gives null, not "".
    EXPECT_TRUE(KesKeychainHelper::setPasswordSynchronously("", "item#L2#key", true, QString()));
    EXPECT_TRUE(KesKeychainHelper::passwordForIdentifier("item#L2#key", true).isNull());
    // An empty account is refused by the return value alone, and the next check confirms that no
    // alert was raised for it.
    EXPECT_FALSE(KesKeychainHelper::setPasswordSynchronously("v", "", true, QString()));
    EXPECT_TRUE(m_alerts.isEmpty());
}

TEST_F(KeychainHelperTest, LaterWritesToOneAccountWin)
{
    int completions = 0;
    // Twenty writes are queued without waiting in between, so they must be applied in the order of
    // the calls. With values 0 to 19, the last one stored has to be "19"; any reordering could
    // leave an older number behind.
    for (int i = 0; i < 20; ++i)
        KesKeychainHelper::setPassword(QString::number(i), "item#L1#key", true, "Kestrix",
                                       [&](bool, KesErrorPtr) { ++completions; });
    EXPECT_TRUE(kestest::pumpUntil([&] { return completions == 20; }));
    EXPECT_EQ(KesKeychainHelper::passwordForIdentifier("item#L1#key", true), QStringLiteral("19"));
}

TEST_F(KeychainHelperTest, BulkRemovalByPrefix)
{
    ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously("a", "item#L1#key", true, "Kestrix"));
    ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously("b", "item#L1#other", false, "Kestrix"));
    // This account begins with "item#L1" but not with "item#L1#". It must survive the removal
    // below, which shows that the closing # keeps L1 apart from L10.
    ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously("c", "item#L10#key", true, "Kestrix"));

    // While the keyring is locked, the removal leaves the entries alone and writes no log line, so
    // the same call can be repeated after unlocking.
    m_keychain->setLocked(true);
    KesKeychainHelper::removePasswordsForIdentifiersWithPrefixes({"item#L1#"});
    m_keychain->setLocked(false);
    EXPECT_TRUE(m_keychain->storedData(kService, "item#L1#key", true));
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join("\n").toStdString();

    // Every string starts with the empty prefix, so taking it literally would wipe all entries; it
    // has to be ignored.
    KesKeychainHelper::removePasswordsForIdentifiersWithPrefixes({""});
    EXPECT_TRUE(m_keychain->storedData(kService, "item#L1#key", true));
    KesKeychainHelper::removePasswordsForIdentifiersWithPrefixes({"item#L1#"});
    EXPECT_FALSE(m_keychain->storedData(kService, "item#L1#key", true));
    // This entry was stored with sync false, so one call with a prefix covers both scopes.
    EXPECT_FALSE(m_keychain->storedData(kService, "item#L1#other", false));
    EXPECT_TRUE(m_keychain->storedData(kService, "item#L10#key", true));
}

TEST_F(KeychainHelperTest, FailedWritesTellTheUserWithoutTheSecret)
{
    // One way for a write to fail: either the keyring is locked or the fake returns the given
    // status. The code is expected in both the error and the alert, and the remedy is text the
    // alert must contain.
    struct Case {
        const char *what;
        std::optional<platform::Keychain::Status> failure;
        bool locked;
        int code;
        const char *remedy;
    };
    const Case cases[] = {
        {"locked", std::nullopt, true, KesKeychainHelper::kStatusInteractionNotAllowed,
         "The keyring is locked."},
        {"no keyring service", platform::Keychain::Status::NotAvailable, false,
         KesKeychainHelper::kStatusNotAvailable, "No keyring service"},
        {"other failure", platform::Keychain::Status::Failed, false, KesKeychainHelper::kStatusInternal, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_alerts.clear();
        m_keychain->setLocked(c.locked);
        m_keychain->setWriteFailure(c.failure);
        const auto [success, error] = set("hunter2-secret", "item#L1#key", true);
        // The fake is restored before the checks, since a failing ASSERT leaves the test at once
        // and the next round must start from a working keychain.
        m_keychain->setLocked(false);
        m_keychain->setWriteFailure(std::nullopt);
        EXPECT_FALSE(success);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QStringLiteral("KesKeychainHelper"));
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedDescription(),
                  QStringLiteral("SecItemAdd failed with status %1").arg(c.code));
        // The alert may arrive after the completion that set() waited for, so it needs a pump of
        // its own.
        ASSERT_TRUE(kestest::pumpUntil([&] { return !m_alerts.isEmpty(); }));
        ASSERT_EQ(m_alerts.size(), 1);
        const QString alert = m_alerts.first();
        // The presenter in SetUp joins title and details with " | ". DataLen gives just the length
        // of the value: "hunter2-secret" has 14 characters.
        EXPECT_TRUE(alert.startsWith(
            QStringLiteral("Keychain Error | Function: SecItemAdd, Error code: %1, DP: 1, "
                           "Sync: 1, Service: com.harrowind.kestrix, Identifier: item#L1#key, "
                           "DataLen: 14")
                .arg(c.code)))
            << alert.toStdString();
        // The last case has an empty remedy, which any string contains, so there the prefix check
        // above carries the weight.
        EXPECT_TRUE(alert.contains(QString::fromUtf8(c.remedy)));
        EXPECT_FALSE(alert.contains("hunter2"));
        for (const QString &line : m_log.lines())
            EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
        EXPECT_FALSE(m_keychain->storedData(kService, "item#L1#key", true));
    }
    // Reads of a locked keyring give no value rather than waiting for an unlock.
    ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously("v", "item#L1#key", true, "Kestrix"));
    m_keychain->setLocked(true);
    EXPECT_TRUE(KesKeychainHelper::passwordForIdentifier("item#L1#key", true).isNull());
    m_keychain->setLocked(false);

    bool done = false;
    KesErrorPtr invalid;
    KesKeychainHelper::addGenericPasswordForService(kService, "a", QString(), true, true, QString(),
                                                    [&](bool, KesErrorPtr error) {
                                                        invalid = error;
                                                        done = true;
                                                    });
    // Bad parameters are reported through the completion too, so the test has to pump before it
    // can look at the error.
    ASSERT_TRUE(kestest::pumpUntil([&] { return done; }));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->code(), -1);
    EXPECT_EQ(invalid->localizedDescription(), QStringLiteral("Invalid parameters"));
}

} // namespace
