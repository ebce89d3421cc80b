// The action settings sheet of an extension that signs in, against a fake sign-in service: which
// options show in each sign-in state, the sign-in box's states and transitions, stale results of an
// earlier attempt, cancelling on every dismissal, and the deferred refresh after option editing.

#include "Kes/actionspane/KesPrefsActionSettingsSheetViewController.h"

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/prefs/KesPrefsSecretTextFieldContainer.h"
#include "Kes/prefs/KesPrefsTextFieldContainer.h"
#include "Platform/keychain/fake/MemoryKeychain.h"

#include "../layout/KesFakeProviders.h"
#include "../layout/KesLayoutTestSupport.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Keeps each completion instead of calling it, so the test decides when an attempt ends and with
// what result. Entry 0 belongs to the first attempt, entry 1 to the second. Cancelling only
// records the identifiers and completes nothing, which leaves an old completion at hand to be
// called late.
class FakeSignInService final : public KesPrefsSheetSignInService {
public:
    void beginAuthForTarget(const KesAuthFlowTargetPtr &target,
                            KesAuthExecutor::Completion completion) override
    {
        targets.append(target);
        completions.append(std::move(completion));
    }
    void cancelAuth() override { ++cancels; }
    void cancelAuthForLayoutItemIdentifiers(const QStringList &identifiers) override
    {
        cancelledItems.append(identifiers);
    }

    QList<KesAuthFlowTargetPtr> targets;
    QList<KesAuthExecutor::Completion> completions;
    int cancels = 0;
    QList<QStringList> cancelledItems;
};

// Makes the end of an option editing session callable from a test, without a real field being
// edited.
class TestableSheet : public KesPrefsActionSettingsSheetViewController {
public:
    using KesPrefsActionSettingsSheetViewController::KesPrefsActionSettingsSheetViewController;
    using KesPrefsActionSettingsSheetViewController::optionEditingSessionDidEnd;
};

// Builds a one-entry configuration list and lets the extension's own parser turn it into an
// option, so the type name has to be one the parser knows. A failed parse is reported with its
// error text and yields null, as a function that returns a value cannot use the fatal assertions.
KesExtensionOptionPtr option(const char *identifier, const char *type, const char *label)
{
    KesErrorPtr error;
    const auto options = KesExtensionOption::optionsWithConfig(
        QVariantList{QVariantMap{{"identifier", identifier}, {"type", type}, {"label", label}}}, nullptr,
        &error);
    EXPECT_TRUE(options && options->size() == 1) << (error ? error->description().toStdString() : "");
    return options && !options->isEmpty() ? options->first() : nullptr;
}

class KesPrefsActionSettingsSheetTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        // The memory keychain is in place before the sheet is configured, so the sign-in state is
        // looked up there and starts out empty.
        platform::Keychain::setShared(m_keychain);
        // The four options differ in when they show: username and password while signed out,
        // region once signed in, and the internal secret in neither state.
        m_provider->optionList = KesExtensionProviderOption::wrap(
            {option("username", "string", "Username"), option("password", "password", "Password"),
             option("region", "string", "Region"),
             KesExtensionOption::internalOption("authsecret", KesExtensionOptionType::Secret, false)});
        m_provider->signIn = true;
        addAction("L1", m_provider->identifier(), "1000");
        save();
        m_item = std::make_shared<KesResolvedActionItem>(
            "L1", m_provider->identifier(), m_provider, std::make_shared<KesOptionsStore>(m_context),
            "Example", nullptr, QString(), QString(), QString(), 1, true);
        m_sheet = std::make_unique<TestableSheet>(m_service);
        m_sheet->configureForResolvedActionItem(m_item, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The sheet goes first, because destroying it can still cancel an attempt. Pending
        // keychain writes are then awaited while the memory keychain is still the shared one;
        // removing it earlier would leave late writes without it.
        m_sheet.reset();
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        KesLayoutStoreTest::TearDown();
    }
    // Puts a secret where a sign-in of L1 would leave it, under the identifier made from the item
    // and its "authsecret" option. The time is cut to whole seconds.
    void signInStored()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        ASSERT_TRUE(KesKeychainHelper::setPasswordSynchronously(
            KesAuthSecret("tok", "me@example.com", now, 3600).storedValue(),
            KesOptionsStore::keychainIdentifierForLayoutItemIdentifier("L1", "authsecret"), true, "Kestrix"));
    }
    // Lists the option rows in the order of the key views. Controls that belong to no option, such
    // as buttons, are skipped, and a row with several controls is counted once.
    QStringList shownOptions() const
    {
        QStringList identifiers;
        for (QWidget *view : m_sheet->keyViews())
            if (const auto row = m_sheet->optionForControl(view);
                row && !identifiers.contains(row->identifier()))
                identifiers.append(row->identifier());
        return identifiers;
    }
    /// Icon (or "-" when hidden), status text, button title, and whether Close and the fields are enabled.
    QString boxState() const
    {
        // A secret field has two controls (its field and the reveal button): one entry per option row.
        QStringList order;
        // A hash keeps no order, so the list above holds the sequence of the rows and this holds
        // only their state.
        QHash<QString, bool> enabledByOption;
        for (QWidget *view : m_sheet->keyViews()) {
            const auto row = m_sheet->optionForControl(view);
            if (!row)
                continue;
            if (!order.contains(row->identifier()))
                order.append(row->identifier());
            // A row counts as on only if all its controls are enabled. If the password field is
            // enabled but its reveal button is not, true and true gives true, then true and false
            // gives false, and the row reads "off".
            enabledByOption[row->identifier()] =
                enabledByOption.value(row->identifier(), true) && view->isEnabled();
        }
        QStringList enabled;
        for (const QString &identifier : order)
            enabled.append(enabledByOption.value(identifier) ? "on" : "off");
        // isHidden() tells whether a widget was hidden explicitly. isVisible() would be false for
        // everything here in the tests that never show the sheet.
        return QStringLiteral("%1 | %2 | %3 | close %4 | fields %5")
            .arg(m_sheet->authCheckmark()->isHidden() ? QStringLiteral("-")
                                                      : m_sheet->authCheckmarkSymbolName(),
                 m_sheet->authStatusLabel()->text(), m_sheet->authButton()->text(),
                 m_sheet->closeButton()->isEnabled() ? "on" : "off", enabled.join(','));
    }

    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<FakeProvider> m_provider = std::make_shared<FakeProvider>("com.example.ext", "Example");
    std::shared_ptr<FakeSignInService> m_service = std::make_shared<FakeSignInService>();
    KesResolvedActionItemPtr m_item;
    std::unique_ptr<TestableSheet> m_sheet;
};

TEST_F(KesPrefsActionSettingsSheetTest, SignedOutShowsTheCredentialsAndThePrompt)
{
    // Region is held back until the sign-in is done.
    EXPECT_EQ(shownOptions(), QStringList({"username", "password"}));
    EXPECT_EQ(boxState(),
              "person.fill | Sign in to your Example account. | Sign In | close on | fields on,on");
    EXPECT_TRUE(m_sheet->authAccountLabel()->isHidden());
    EXPECT_EQ(m_sheet->configuredLayoutItemIdentifier(), "L1");
}

TEST_F(KesPrefsActionSettingsSheetTest, WaitingIgnoresCallbackFollowsAndCancelEndsItAtOnce)
{
    m_sheet->authButton()->click();
    ASSERT_EQ(m_service->targets.size(), 1);
    // The service must get the very item the sheet was configured with, so the pointers are
    // compared, after a cast to the base class because the two types may differ in address.
    EXPECT_EQ(m_service->targets.first().get(), static_cast<const KesAuthFlowTarget *>(m_item.get()));
    EXPECT_TRUE(m_sheet->isAuthInProgress());
    EXPECT_EQ(boxState(), "- | Waiting… | Cancel | close off | fields off,off");
    EXPECT_FALSE(m_sheet->authSpinner()->isHidden());

    // This result only announces that the real one comes later, so the sheet has to go on waiting
    // with its fields locked.
    m_service->completions.first()(KesExecutionResult::callbackFollows());
    EXPECT_TRUE(m_sheet->isAuthInProgress());
    EXPECT_EQ(boxState(), "- | Waiting… | Cancel | close off | fields off,off");

    // The same button now acts as Cancel. The fake service never answers the cancellation, so the
    // sheet must return to its signed-out state by itself.
    m_sheet->authButton()->click();
    EXPECT_FALSE(m_sheet->isAuthInProgress());
    EXPECT_EQ(m_service->cancelledItems, QList<QStringList>({{"L1"}}));
    // The icon stays hidden after a cancel, unlike in the freshly configured sheet, which shows
    // "person.fill".
    EXPECT_EQ(boxState(), "- | Sign in to your Example account. | Sign In | close on | fields on,on");
    EXPECT_TRUE(m_sheet->authSpinner()->isHidden());
}

TEST_F(KesPrefsActionSettingsSheetTest, AResultOfACancelledOrEarlierAttemptIsDropped)
{
    m_sheet->authButton()->click();
    m_sheet->authButton()->click(); // Cancel
    // Were this answer not dropped, the box would show the failure icon and "Sign in failed." for
    // an attempt the user had ended.
    m_service->completions.at(0)(KesExecutionResult::generalFailureWithReason("cancelled"));
    EXPECT_EQ(boxState(), "- | Sign in to your Example account. | Sign In | close on | fields on,on");

    // A new attempt waits; the old attempt's late word changes nothing of it.
    m_sheet->authButton()->click();
    // Entry 0 is the cancelled attempt, entry 1 the one now waiting. Checking only whether some
    // attempt is in progress would let this answer through, so the sheet has to tell the attempts
    // apart.
    m_service->completions.at(0)(KesExecutionResult::generalFailureWithReason("late"));
    EXPECT_TRUE(m_sheet->isAuthInProgress());
    EXPECT_EQ(boxState(), "- | Waiting… | Cancel | close off | fields off,off");
}

// The box shows a general failure text and not the reason "denied". Starting again clears the icon
// at once, before any new answer.
TEST_F(KesPrefsActionSettingsSheetTest, AFailureShowsTheRedIconUntilTheNextAttempt)
{
    m_sheet->authButton()->click();
    m_service->completions.at(0)(KesExecutionResult::generalFailureWithReason("denied"));
    EXPECT_EQ(boxState(), "person.fill.xmark | Sign in failed. | Sign In | close on | fields on,on");
    m_sheet->authButton()->click();
    EXPECT_EQ(boxState(), "- | Waiting… | Cancel | close off | fields off,off");
}

TEST_F(KesPrefsActionSettingsSheetTest, SuccessRebuildsTheSheetSignedIn)
{
    m_sheet->authButton()->click();
    // The secret is stored before success is reported, because the sheet then rebuilds from what
    // the keychain holds; the other way round it would find nobody signed in.
    signInStored();
    m_service->completions.at(0)(KesExecutionResult::success());
    EXPECT_FALSE(m_sheet->isAuthInProgress());
    EXPECT_EQ(shownOptions(), QStringList({"region"}));
    EXPECT_EQ(boxState(),
              "person.fill.checkmark | You are signed in to Example. | Sign Out | close on | fields on");
    // The success result carries no account name, so this text must come from the stored secret.
    EXPECT_EQ(m_sheet->authAccountLabel()->text(), "me@example.com");
    EXPECT_FALSE(m_sheet->authAccountLabel()->isHidden());
    EXPECT_TRUE(m_sheet->authStatusLabel()->toolTip().startsWith("Signed in: "));
    EXPECT_TRUE(m_sheet->authStatusLabel()->toolTip().contains("\nExpires: "));
}

TEST_F(KesPrefsActionSettingsSheetTest, EveryDismissalCancelsAWaitingSignIn)
{
    struct Case {
        const char *name;
        std::function<void(TestableSheet &)> dismiss;
    };
    const QList<Case> cases = {
        {"dismiss (Close, dismiss-all, deleted action)",
         [](TestableSheet &sheet) {
             sheet.dismissController();
         }},
        {"the window closing",
         [](TestableSheet &sheet) {
             sheet.hide();
         }},
        {"a rebuild for another action",
         [this](TestableSheet &sheet) {
             // The waiting attempt belongs to L1, so the cancellation must name L1 although the
             // sheet is being moved to L2.
             auto other = std::make_shared<KesResolvedActionItem>("L2", m_provider->identifier(), m_provider,
                                                                  nullptr, "Other", nullptr, QString(),
                                                                  QString(), QString(), 1, true);
             sheet.configureForResolvedActionItem(other, nullptr, nullptr, nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_service->cancelledItems.clear();
        // Brings the sheet back to L1 for each case, whatever the one before it left behind.
        m_sheet->configureForResolvedActionItem(m_item, nullptr, nullptr, nullptr);
        // Hiding has an effect only on a widget that has been shown, so the window-closing case
        // depends on this.
        m_sheet->show();
        m_sheet->startAuth();
        ASSERT_TRUE(m_sheet->isAuthInProgress());
        c.dismiss(*m_sheet);
        EXPECT_FALSE(m_sheet->isAuthInProgress());
        // Exactly one cancellation is allowed: a dismissal that cancelled twice would leave two
        // entries and fail.
        EXPECT_EQ(m_service->cancelledItems, QList<QStringList>({{"L1"}}));
    }
    // Destroyed while waiting.
    m_service->cancelledItems.clear();
    m_sheet->configureForResolvedActionItem(m_item, nullptr, nullptr, nullptr);
    m_sheet->startAuth();
    // The fixture still holds the service after the sheet is gone, so the call made during
    // destruction can be read. The reset in TearDown then finds nothing left to destroy.
    m_sheet.reset();
    EXPECT_EQ(m_service->cancelledItems, QList<QStringList>({{"L1"}}));
}

TEST_F(KesPrefsActionSettingsSheetTest, DeferredRefreshRunsOnceAfterEditingEnds)
{
    int runs = 0;
    m_sheet->setDeferredRefreshHandler([&runs] { ++runs; });
    m_sheet->optionEditingSessionDidEnd();
    EXPECT_EQ(runs, 0); // queued, not run inside the session's end
    // Returns as soon as the handler has run, with 1000 as the upper limit; the check below
    // reports a run that did not come.
    kestest::pumpUntil([&runs] { return runs > 0; }, 1000);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(m_sheet->hasDeferredRefreshHandler());
    m_sheet->optionEditingSessionDidEnd();
    // The handler is dropped after its one run. Pumping gives a wrongly queued second run time to
    // show itself before the count is read.
    kestest::pumpFor(20);
    EXPECT_EQ(runs, 1);
}

TEST_F(KesPrefsActionSettingsSheetTest, WithoutSignInOrOptionsTheSheetSaysAllSet)
{
    // This provider has neither sign-in switched on nor options added, which is what leaves the
    // sheet with only the closing message.
    auto plain = std::make_shared<FakeProvider>("com.example.plain", "Plain");
    auto item = std::make_shared<KesResolvedActionItem>("L1", plain->identifier(), plain, nullptr, "Plain",
                                                        nullptr, QString(), QString(), QString(), 1, true);
    m_sheet->configureForResolvedActionItem(item, nullptr, nullptr, nullptr);
    const auto *label = m_sheet->findChild<QLabel *>("KesActionSettingsEmptyLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "You're all set! No settings to configure.");
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // The sheet was set up for a signing-in provider before, so the rebuild must drop the old
    // button and title altogether: the accessors return null and not a hidden widget.
    EXPECT_FALSE(m_sheet->authButton());
    EXPECT_FALSE(m_sheet->headerTitleLabel());
}

} // namespace
