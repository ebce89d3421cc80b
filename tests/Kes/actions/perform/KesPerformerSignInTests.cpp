// The performer with a resolved action item as host: a settings failure marked not signed in signs a
// signed-in action out and opens its settings with the error mark, and the permission alert names the
// action's provider.

#include "Kes/actions/perform/KesAsyncRuntimeActionPerformer.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Platform/keychain/fake/MemoryKeychain.h"

#include "PerformTestSupport.h"
#include "../../layout/KesFakeProviders.h"
#include "../../layout/KesLayoutTestSupport.h"

namespace {

// Fixture that uses a real action item as the performer's host in place of RecordingHost. The item
// starts out signed in, with its secret held in an in-memory keychain, so the tests can watch what
// a failing run does to that state.
class KesPerformerSignInTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first because the layout calls and the options store below work on what it
        // sets up.
        KesLayoutStoreTest::SetUp();
        // Has to be installed before the secret is written below, or the secret would not land in
        // this keychain.
        platform::Keychain::setShared(m_keychain);
        m_provider->optionList = KesExtensionProviderOption::wrap(
            {KesExtensionOption::internalOption("authsecret", KesExtensionOptionType::Secret, false)});
        m_provider->signIn = true;
        addAction("L1", m_provider->identifier(), "1000");
        save();
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        // Stored under the pair "L1" and "authsecret", the same action and option names declared
        // above. If they differed, the item would not find its secret and would not count as
        // signed in.
        ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously(
            KesAuthSecret("tok", "me@example.com", now, 3600).storedValue(),
            KesOptionsStore::keychainIdentifierForLayoutItemIdentifier("L1", "authsecret"), true, "Kestrix"));
        m_item = std::make_shared<KesResolvedActionItem>(
            "L1", m_provider->identifier(), m_provider, std::make_shared<KesOptionsStore>(m_context),
            "Shown name", nullptr, QString(), QString(), QString(), 1, true);
    }
    void TearDown() override
    {
        // Order matters: the item is released first, then pending keychain writes are awaited and
        // the queue is pumped, all while the fake keychain is still installed. The base comes
        // last, mirroring SetUp.
        m_item.reset();
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        KesLayoutStoreTest::TearDown();
    }
    void performWith(const KesExecutionResultPtr &result)
    {
        const auto performer = std::make_shared<KesAsyncRuntimeActionPerformer>(
            m_item, m_event, nullptr,
            [result](const KesEventPtr &, KesAsyncRuntimeActionPerformer::Completion completion) {
                // The work answers within its own call, so a test needs to wait only for the end
                // mark.
                completion(result);
            });
        performer->perform();
        // Expects exactly one end mark, so call this helper once per test.
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_delegates.performing->count("end") == 1; }));
    }

    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<FakeProvider> m_provider = std::make_shared<FakeProvider>("com.example.ext", "Example");
    KesResolvedActionItemPtr m_item;
    KesEventPtr m_event = KesEvent::mockEventWithSelectedText("text", "com.example.app");
    performtest::ScopedDelegates m_delegates;
};

TEST_F(KesPerformerSignInTest, NotSignedInSignsASignedInActionOutAndOpensItsSettings)
{
    // Without this precondition the later signed-out check could pass even if the performer did
    // nothing.
    ASSERT_TRUE(m_item->isSignedIn());
    KesExecutionResultPtr result = KesExecutionResult::settingsFailureWithReason("token expired");
    result->setNotSignedIn(true);
    performWith(result);
    // The exclamation mark is how the recording delegate notes that settings were opened with the
    // error indication.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_delegates.performing->count("settings!") == 1; }));
    EXPECT_FALSE(m_item->isSignedIn());
    EXPECT_TRUE(m_delegates.performing->calls().contains("error"));
    // With a plain RecordingHost the same kind of failure is reported to the methods delegate, as
    // the result table test expects; an action item takes the direct way.
    EXPECT_TRUE(m_delegates.methods->calls().isEmpty()) << "not through the methods object";
}

TEST_F(KesPerformerSignInTest, ThePermissionAlertNamesTheProvider)
{
    // No pane is set on this result, which leads to the Automation wording.
    performWith(KesExecutionResult::permissionFailureWithReason("not allowed"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_delegates.performing->alertTexts().isEmpty(); }));
    EXPECT_EQ(
        m_delegates.performing->alertTexts().at(1),
        "To allow the “Example” extension to work, grant access under “Kestrix” in Automation settings.");
    // A permission failure must leave the sign-in alone; only the not-signed-in mark removes it.
    EXPECT_TRUE(m_item->isSignedIn());
}

} // namespace
