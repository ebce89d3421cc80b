// A resolved action item as runtime host and sign-in target: identity from the provider, option values
// of its own row (also read from a script queue without the main thread), and the sign-in state read
// from the stored secret.

#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesResolvedSeparatorItem.h"
#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/keychain/fake/MemoryKeychain.h"
#include "../layout/KesFakeProviders.h"
#include "../layout/KesLayoutTestSupport.h"

#include <future>

namespace {

using Type = KesExtensionOptionType;

// Runs sign-ins for the fake provider and records what it was handed.
class SigningProvider : public FakeProvider, public KesAuthExecutor {
public:
    using FakeProvider::FakeProvider;
    void doAuthForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item, const QUrl &url,
                                     Completion completion) const override
    {
        authItem = item;
        authUrl = url;
        completion(KesExecutionResult::callbackFollows());
    }
    void completeAuthWithCallbackDict(const QVariantMap &callback) const override { completed = callback; }
    void cancelAuth() const override { ++cancels; }
    void failAuthWithMessage(const QString &message) const override { failure = message; }
    QStringList authExpectedValues() const override { return {"code"}; }
    QVariantMap authSentParameters() const override { return {{"state", "s"}}; }
    bool isAwaitingCallback() const override { return true; }

    mutable std::shared_ptr<KesResolvedActionItem> authItem;
    mutable QUrl authUrl;
    mutable QVariantMap completed;
    mutable int cancels = 0;
    mutable QString failure;
};

class KesResolvedActionItemTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        platform::Keychain::setShared(m_keychain);
        m_provider->optionList = KesExtensionProviderOption::wrap(
            {KesExtensionOption::internalOption("apikey", Type::String, false),
             KesExtensionOption::internalOption("verbose", Type::Boolean, false),
             KesExtensionOption::internalOption("authsecret", Type::Secret, false)});
        m_provider->signIn = true;
        addAction("L1", m_provider->identifier(), "1000");
        addAction("L2", m_provider->identifier(), "2000");
        save();
    }
    void TearDown() override
    {
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        KesLayoutStoreTest::TearDown();
    }
    KesResolvedActionItemPtr item(const QString &layoutId, const KesActionProviderPtr &provider)
    {
        return std::make_shared<KesResolvedActionItem>(
            layoutId, provider->identifier(), provider, std::make_shared<KesOptionsStore>(m_context),
            "Shown name", nullptr, QString(), QString(), QString(), 1, true);
    }
    /// A value row newer than every one before it.
    void addValue(const QString &layoutId, const QString &option, qint32 kind, const QVariant &value)
    {
        addOptionValue(layoutId, option, kind, value)
            ->setRecordIdentifier(QStringLiteral("r%1").arg(++m_records, 4, 10, QLatin1Char('0')));
    }
    void storeSecret(const QString &layoutId, const KesAuthSecret &secret)
    {
        ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously(
            secret.storedValue(),
            KesOptionsStore::keychainIdentifierForLayoutItemIdentifier(layoutId, "authsecret"), true,
            "Kestrix"));
    }

    int m_records = 0;
    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<SigningProvider> m_provider =
        std::make_shared<SigningProvider>("com.example.ext", "Example");
};

TEST_F(KesResolvedActionItemTest, TwoRowsOfOneProviderDifferOnlyInTheirRowAndValues)
{
    addValue("L1", "apikey", 1, "one");
    addValue("L2", "apikey", 1, "two");
    addValue("L2", "verbose", 2, false);
    save();
    const KesResolvedActionItemPtr first = item("L1", m_provider);
    const KesResolvedActionItemPtr second = item("L2", m_provider);
    for (const auto &resolved : {first, second}) {
        EXPECT_EQ(resolved->identifier(), "com.example.ext") << "the provider's identifier";
        EXPECT_EQ(resolved->localizedName(), "Shown name");
        EXPECT_EQ(resolved->requiredSoftwareVersion(), m_provider->requiredSoftwareVersion());
        EXPECT_EQ(resolved->trustedForSharedJSContext(), m_provider->trustedForSharedJSContext());
        EXPECT_EQ(resolved->runtimeOptions().size(), 3);
    }
    EXPECT_EQ(first->layoutItemIdentifier(), "L1");
    EXPECT_EQ(second->layoutItemIdentifier(), "L2");

    const struct {
        KesResolvedActionItemPtr item;
        const char *option;
        QVariant value;
        QString text;
        bool flag;
    } cases[] = {
        {first, "apikey", QString("one"), "one", false},
        {second, "apikey", QString("two"), "two", false},
        {first, "verbose", true, "1", true}, // the boolean's default
        {second, "verbose", false, "0", false},
        {first, "undeclared", QVariant(), QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(c.item->currentValueForOptionIdentifier(c.option), c.value);
        EXPECT_EQ(c.item->currentStringValueForOptionIdentifier(c.option), c.text);
        EXPECT_EQ(c.item->currentStringValueForOptionIdentifier(c.option).isNull(), c.text.isNull());
        EXPECT_EQ(c.item->currentBoolValueForOptionIdentifier(c.option), c.flag);
    }
}

TEST_F(KesResolvedActionItemTest, AScriptQueueReadsSavedValuesWithoutTheMainThread)
{
    addValue("L1", "apikey", 1, "saved");
    save();
    const KesResolvedActionItemPtr resolved = item("L1", m_provider);
    const KesRuntimeOptionPtr option = m_provider->optionForIdentifier("apikey");
    // The main thread waits here, as it may wait on a script queue: a read that needed it would hang.
    const auto queue = platform::DispatchQueue::create("com.harrowind.kestrix.test-script-queue");
    std::promise<QVariant> read;
    std::future<QVariant> value = read.get_future();
    queue->async([&] { read.set_value(resolved->currentValueForOption(option)); });
    ASSERT_EQ(value.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(value.get(), QString("saved"));

    // An unsaved change of the main context is not what a reader sees; the saved value is.
    addValue("L1", "apikey", 1, "unsaved");
    std::promise<QVariant> again;
    std::future<QVariant> second = again.get_future();
    queue->async([&] { again.set_value(resolved->currentValueForOption(option)); });
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(second.get(), QString("saved"));
    EXPECT_EQ(resolved->currentValueForOption(option), QString("unsaved"))
        << "the main thread sees its context";
}

TEST_F(KesResolvedActionItemTest, SignInStateComesFromTheStoredSecret)
{
    // Whole seconds: the stored date keeps no more.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    storeSecret("L1", KesAuthSecret("tok", "me@example.com", now, 3600));
    storeSecret("L2", KesAuthSecret("old", "old@example.com", now.addSecs(-7200), 3600));
    const KesResolvedActionItemPtr current = item("L1", m_provider);
    const KesResolvedActionItemPtr expired = item("L2", m_provider);

    EXPECT_TRUE(current->isSignedIn());
    EXPECT_EQ(current->signedInLabel(), "me@example.com");
    EXPECT_EQ(current->signedInExpiryDate(), now.addSecs(3600));

    ASSERT_TRUE(expired->currentAuthSecret()) << "the secret is still there";
    EXPECT_EQ(expired->currentAuthSecret()->label(), "old@example.com");
    EXPECT_FALSE(expired->isSignedIn());
    EXPECT_TRUE(expired->signedInLabel().isNull());
    EXPECT_FALSE(expired->signedInDate().isValid());

    // A provider that offers no sign-in has no secret, whatever is stored.
    m_provider->signIn = false;
    EXPECT_FALSE(current->currentAuthSecret());
    EXPECT_FALSE(current->isSignedIn());
    m_provider->signIn = true;

    bool signedOut = false;
    current->signOutWithCompletion([&] { signedOut = true; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return signedOut; }));
    EXPECT_FALSE(current->isSignedIn());
    EXPECT_FALSE(current->currentAuthSecret());
}

TEST_F(KesResolvedActionItemTest, WithoutASecretOptionSignOutCompletesAtOnce)
{
    const auto plain = std::make_shared<FakeProvider>("com.example.plain", "Plain");
    const KesResolvedActionItemPtr resolved = item("L1", plain);
    int completions = 0;
    resolved->signOutWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    resolved->signOutWithCompletion(nullptr);

    // Without an executor a sign-in ends at once as unknown, and the rest does nothing.
    KesExecutionResultPtr result;
    resolved->doAuthWithCallbackUrl(QUrl("kestrix://callback"),
                                    [&](const KesExecutionResultPtr &r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), KesExecutionStatusUnknown);
    resolved->cancelAuth();
    resolved->completeAuthWithCallbackDict({});
    EXPECT_TRUE(resolved->authExpectedValues().isEmpty());
    EXPECT_FALSE(resolved->isAwaitingCallback());
}

TEST_F(KesResolvedActionItemTest, ASignInGoesToTheProviderWithTheItemItself)
{
    const KesResolvedActionItemPtr resolved = item("L1", m_provider);
    KesExecutionResultPtr result;
    resolved->doAuthWithCallbackUrl(QUrl("http://localhost:58906/callback/x/auth"),
                                    [&](const KesExecutionResultPtr &r) { result = r; });
    EXPECT_EQ(m_provider->authItem, resolved);
    EXPECT_EQ(m_provider->authUrl, QUrl("http://localhost:58906/callback/x/auth"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), KesExecutionStatusCallbackFollows);
    resolved->completeAuthWithCallbackDict({{"code", "c0de"}});
    EXPECT_EQ(m_provider->completed.value("code"), "c0de");
    resolved->cancelAuth();
    EXPECT_EQ(m_provider->cancels, 1);
    resolved->failAuthWithMessage("Sign-in failed: access_denied");
    EXPECT_EQ(m_provider->failure, "Sign-in failed: access_denied");
    EXPECT_EQ(resolved->authExpectedValues(), QStringList{"code"});
    EXPECT_EQ(resolved->authSentParameters(), (QVariantMap{{"state", "s"}}));
    EXPECT_TRUE(resolved->isAwaitingCallback());
    m_provider->authItem.reset();

    resolved->setEphemeralAuthPassword("pw");
    EXPECT_EQ(resolved->ephemeralAuthPassword(), "pw");
}

TEST(KesResolvedSeparatorItem, HasNoNameIconOrCommands)
{
    const KesResolvedSeparatorItem separator("S1", 1, 3);
    EXPECT_EQ(separator.kind(), 3);
    EXPECT_EQ(separator.displayName(), "");
    EXPECT_FALSE(separator.displayName().isNull());
    EXPECT_EQ(separator.displayIcon(), nullptr);
    EXPECT_TRUE(separator.nameOverride().isNull());
    EXPECT_TRUE(separator.colorKey().isNull());
    EXPECT_FALSE(separator.arePresentationCommandsEnabled());
    EXPECT_EQ(separator.separatorStyle(), 1);
    EXPECT_EQ(separator.presentationMode(), 3);
}

} // namespace
