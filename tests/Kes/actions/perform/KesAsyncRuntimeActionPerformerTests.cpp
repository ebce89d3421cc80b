// The runtime performers: the result-handling table against a recording delegate (every row ends the
// background mark exactly once), a stop by the spinner, work that ignores its stop, a completion called
// twice, a stay-visible action pressed twice (each run in its own frame), the match handed to the run,
// and the start-of-action log line.

#include "Kes/actions/perform/KesActionFlags.h"
#include "Kes/actions/perform/KesAsyncRuntimeActionPerformer.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "Platform/workspace/fake/FakeWorkspace.h"
#include "XVKit/HVAppInfo.h"

#include "PerformTestSupport.h"
#include "../../runtime/RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using performtest::RecordingHost;
using Completion = KesAsyncRuntimeActionPerformer::Completion;

// Fixture whose performers do no real work: each run stores its frame and its completion, and the
// test then decides when and with what result the run ends. The outcome is read back from the
// recording delegates, the host's output and the recorded system log.
class KesAsyncPerformerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        HVAppInfo::resetForTesting();
    }
    void TearDown() override
    {
        // Takes one synchronous turn on the JS queue before the members are destroyed, because the
        // work handed to the performer captures this and appends to m_frames and m_completions.
        KesJSQueues::runSyncOnJSQueue([] {});
        HVAppInfo::resetForTesting();
    }

    static KesActionFlagsPtr flags(const QVariantMap &displayKeys)
    {
        // The keys go through the same standardizing step for each test, so a test can write them
        // in display form, such as "Stay Visible" or "Bundle Identifier".
        return KesActionFlags::flagsWithDictionary(KesTransform::dictionaryWithStandardizedKeys(displayKeys),
                                                   nullptr, nullptr, nullptr);
    }
    /// The flags with the event's match, as a provider hands them to the performer.
    static KesActionProviderFlagsPtr matched(const KesActionFlagsPtr &flags, const KesEventPtr &event)
    {
        return flags->flagsMatchingEvent(event, nullptr, QVariantMap());
    }
    /// A performer whose work keeps its completion for the test to call.
    std::shared_ptr<KesAsyncRuntimeActionPerformer> performer(const KesActionProviderFlagsPtr &flags,
                                                              std::function<void()> onCancel = {})
    {
        return std::make_shared<KesAsyncRuntimeActionPerformer>(
            m_host, m_event, flags,
            [this](const KesEventPtr &, Completion completion) {
                // The frame is appended before the completion, so a test that has waited for the
                // completion at some index can also read the frame at that index.
                m_frames.append(KesJSRuntime::sharedInstance().currentFrame());
                m_completions.append(std::move(completion));
            },
            std::move(onCancel));
    }
    // Waits for at least the given number of end marks on the fixture's own delegate. A surplus
    // mark also satisfies it, which is why tests that care about exactly one mark pump on and
    // compare the count afterwards.
    bool settled(qsizetype ends = 1)
    {
        return kestest::pumpUntil([&] { return m_delegates.performing->count("end") >= ends; });
    }

    // Members are destroyed in reverse order, so stored completions and frames are released while
    // the delegates and the log recorder are still installed.
    runtimetest::ScopedMemoryDefaults m_defaults;
    platform::ScopedRecordingSystemLog m_log;
    performtest::ScopedDelegates m_delegates;
    std::shared_ptr<RecordingHost> m_host = std::make_shared<RecordingHost>();
    // The text matters to the regex test, which expects a match inside "some text".
    KesEventPtr m_event = KesEvent::mockEventWithSelectedText("some text", "com.example.app");
    QList<KesRuntimeFramePtr> m_frames;
    QList<Completion> m_completions;
};

TEST_F(KesAsyncPerformerTest, ResultHandlingTable)
{
    const auto notSignedIn = [] {
        KesExecutionResultPtr result = KesExecutionResult::settingsFailureWithReason("sign in");
        result->setNotSignedIn(true);
        return result;
    };
    const auto permission = [] {
        KesExecutionResultPtr result = KesExecutionResult::permissionFailureWithReason("no");
        result->setPermissionPane(1);
        return result;
    };
    // One case of the table. The result is a factory, so each run gets a fresh object; after is
    // the configured After step, empty for none; ending is a delegate call that must be among
    // those recorded.
    struct Row {
        const char *name;
        std::function<KesExecutionResultPtr()> result;
        QString after;
        QString ending;
        QStringList methods; // what the steps and settings asked of the methods delegate
    };
    // The less obvious rows: a success whose After step needs text it does not have ends as an
    // error, a stopped result shows "Canceled" and never reaches show-status, and both a null
    // result and callbackFollows count as errors.
    const QList<Row> rows = {
        {"success", [] { return KesExecutionResult::success(); }, {}, "cancel", {}},
        {"success with show-status",
         [] { return KesExecutionResult::success(); },
         "show-status",
         "cancel",
         {"success"}},
        {"success needing text", [] { return KesExecutionResult::success(); }, "paste-result", "error", {}},
        {"stopped skips the after step",
         [] { return KesExecutionResult::stopped(); },
         "show-status",
         "message:Canceled",
         {}},
        {"failure", [] { return KesExecutionResult::generalFailureWithReason("bad"); }, {}, "error", {}},
        {"settings", notSignedIn, {}, "error", {"settings"}},
        {"permission", permission, {}, "now", {}},
        {"callback follows", [] { return KesExecutionResult::callbackFollows(); }, {}, "error", {}},
        {"no result", [] { return KesExecutionResultPtr(); }, {}, "error", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh recorders for each row, so counts start at zero. They replace the fixture's pair,
        // and leaving the scope installs none rather than the earlier ones, so this test must read
        // delegates and not m_delegates.
        performtest::ScopedDelegates delegates;
        QVariantMap config;
        if (!row.after.isEmpty())
            config.insert("After", row.after);
        const auto p = performer(matched(flags(config), m_event));
        // Drops the previous row's completion; otherwise the wait below would succeed at once and
        // first() would answer the wrong run.
        m_completions.clear();
        p->perform();
        ASSERT_TRUE(kestest::pumpUntil([&] { return !m_completions.isEmpty(); }));
        m_completions.first()(row.result());
        ASSERT_TRUE(kestest::pumpUntil([&] { return delegates.performing->count("end") == 1; }));
        // The permission alert comes later, on its own turn of the main queue.
        QStringList calls = delegates.performing->calls();
        // With alert entries removed, the last call is "end" whether or not the alert has already
        // arrived.
        calls.removeIf([](const QString &call) { return call.startsWith("alert:"); });
        EXPECT_EQ(calls.first(), "begin");
        EXPECT_TRUE(calls.contains(row.ending)) << calls.join(' ').toStdString();
        EXPECT_EQ(calls.last(), "end");
        // The list is compared whole, so a row with an empty list also proves that no after step
        // ran and no settings were opened this way.
        EXPECT_EQ(delegates.methods->calls(), row.methods);
        // This is the permission row. Its result carries pane 1, which selects the Reminders
        // wording of the alert.
        if (row.ending == "now") {
            ASSERT_TRUE(kestest::pumpUntil([&] { return !delegates.performing->alertTexts().isEmpty(); }));
            EXPECT_EQ(delegates.performing->alertTexts().first(),
                      "Kestrix needs permission to access your Reminders");
        }
        // A predicate that never holds keeps the queue pumping for the full time-out, giving a
        // wrong second mark the chance to appear before the counts are checked.
        kestest::pumpUntil([] { return false; }, 20);
        EXPECT_EQ(delegates.performing->count("end"), 1);
        EXPECT_EQ(delegates.performing->count("begin"), 1);
    }
}

TEST_F(KesAsyncPerformerTest, ClickOnTheSpinnerStopsTheRun)
{
    // Declared before the performer, so it outlives the cancel block that holds it by reference.
    bool cancelBlockRan = false;
    // The show-status step is there as a tripwire: had it run after the stop, the methods delegate
    // would have recorded "success".
    const auto p =
        performer(matched(flags({{"After", "show-status"}}), m_event), [&] { cancelBlockRan = true; });
    p->perform();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_completions.isEmpty(); }));
    m_delegates.performing->clickSpinner();
    // Checked without pumping, so the cancel block has to run within the click itself.
    EXPECT_TRUE(cancelBlockRan);
    // The end mark must come from the stop alone, since the work has not called its completion
    // yet.
    ASSERT_TRUE(settled());
    // The work answers its stop as expected; nothing further is shown.
    m_completions.first()(KesExecutionResult::stopped());
    kestest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(m_delegates.performing->count("message:Canceled"), 1);
    EXPECT_EQ(m_delegates.performing->count("end"), 1);
    EXPECT_TRUE(m_delegates.methods->calls().isEmpty()) << "no after step after a stop";
}

TEST_F(KesAsyncPerformerTest, WorkIgnoringItsStopDoesNotKeepTheProgramBusy)
{
    const auto p = performer(matched(flags({}), m_event));
    p->perform();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_completions.isEmpty(); }));
    // Cancels through the run's own token instead of the spinner, and this performer was given no
    // cancel block, so nothing tells the work to finish.
    m_frames.first()->state()->stopToken()->cancel();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(m_delegates.performing->calls().contains("message:Canceled"));
    // Much later the work finishes anyway: logged, never shown.
    m_completions.first()(KesExecutionResult::success());
    kestest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(m_delegates.performing->count("end"), 1);
    // In the table above a plain success records "cancel"; a count of zero therefore shows that
    // the late result was not handled.
    EXPECT_EQ(m_delegates.performing->count("cancel"), 0);
}

TEST_F(KesAsyncPerformerTest, ASecondCompletionIsIgnoredAndLogged)
{
    const auto p = performer(matched(flags({}), m_event));
    p->perform();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_completions.isEmpty(); }));
    // The two calls disagree on purpose. The success has to win, and if the failure were handled
    // too it would leave an "error" entry.
    m_completions.first()(KesExecutionResult::success());
    m_completions.first()(KesExecutionResult::generalFailureWithReason("again"));
    ASSERT_TRUE(settled());
    kestest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(m_delegates.performing->count("end"), 1);
    EXPECT_EQ(m_delegates.performing->count("error"), 0);
    bool logged = false;
    for (const QString &line : m_log.lines())
        logged |= line.contains("completed more than once");
    EXPECT_TRUE(logged);
}

TEST_F(KesAsyncPerformerTest, PressedTwiceEachRunKeepsItsOwnFrame)
{
    // One performer object is performed twice without waiting, so whatever belongs to a single run
    // has to live in its frame and not in the performer.
    const auto p = performer(matched(flags({{"Stay Visible", true}}), m_event));
    p->perform();
    p->perform();
    // Both runs must have started before either is stopped, or the test would not show them
    // overlapping.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_completions.size() == 2; }));
    ASSERT_NE(m_frames.at(0), m_frames.at(1));
    EXPECT_NE(m_frames.at(0)->state()->stopToken(), m_frames.at(1)->state()->stopToken());
    // Stopping the first run leaves the second running; the second's success ends it without a mark.
    m_frames.at(0)->state()->stopToken()->cancel();
    // The count covers both runs: the first end belongs to the stopped run, and settled(2) below
    // waits for the second run's end as well.
    ASSERT_TRUE(settled(1));
    EXPECT_FALSE(m_frames.at(1)->state()->stopToken()->isCancelled());
    m_completions.at(1)(KesExecutionResult::success());
    ASSERT_TRUE(settled(2));
    // One entry for each run: "message:Canceled" from the stopped first and "cancel" from the
    // successful second.
    EXPECT_EQ(m_delegates.performing->count("message:Canceled"), 1);
    EXPECT_EQ(m_delegates.performing->count("cancel"), 1);
}

TEST_F(KesAsyncPerformerTest, TheRunSeesTheEventsMatchAndCaptures)
{
    // Against "some text" the pattern matches "some" and its group captures "s", so the match list
    // is the whole match followed by the capture.
    const auto p = performer(matched(flags({{"Regex", "(s)ome"}}), m_event));
    p->perform();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_completions.isEmpty(); }));
    const KesRuntimeInvocationStatePtr state = m_frames.first()->state();
    EXPECT_EQ(state->matchedText(), "some");
    ASSERT_TRUE(state->regexResult());
    // The match is held as a script value, so it is converted to a plain list on the JS queue and
    // only the list is compared here.
    EXPECT_EQ(KesJSQueues::runSyncOnJSQueue([&] { return state->regexResult()->value().toVariantList(); }),
              QVariantList({"some", "s"}));
    EXPECT_TRUE(state->methodsEnabled());
    EXPECT_EQ(m_frames.first()->phase(), KesRuntimePhase::Action);
    EXPECT_EQ(m_frames.first()->host(), m_host);
    m_completions.first()(KesExecutionResult::success());
    ASSERT_TRUE(settled());
    // The host's output is a list and contains() compares entire entries, so the line has to be
    // exactly this text.
    EXPECT_TRUE(m_host->output().contains("Result: " + KesExecutionResult::success()->description()));
}

TEST_F(KesAsyncPerformerTest, LogLineNamesTheInputLength)
{
    // Replaced before the performer is built, because the performer receives the event in its
    // constructor. The empty Requirements list asks nothing of an event that has no text.
    m_event = KesEvent::mockEvent();
    const auto p = performer(matched(flags({{"Requirements", QVariantList{}}}), m_event));
    p->perform();
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_completions.isEmpty(); }));
    m_completions.first()(KesExecutionResult::success());
    ASSERT_TRUE(settled());
    bool logged = false;
    // "Tester" is the default name of RecordingHost; changing it there breaks this expectation.
    for (const QString &line : m_log.lines())
        logged |= line.contains("[Tester] performing action with no input text");
    EXPECT_TRUE(logged);
}

TEST_F(KesAsyncPerformerTest, AMissingAppStopsTheActionAfterTheAlert)
{
    // No app is added to the fake workspace, so the bundle identifier below cannot be found in it.
    const auto workspace = std::make_shared<platform::FakeWorkspace>();
    platform::Workspace::setShared(workspace);
    const KesActionFlagsPtr f =
        flags({{"App", QVariantMap{{"Name", "Nowhere"},
                                   {"Bundle Identifier", "com.example.nowhere-at-all"},
                                   {"Link", "https://example.com/nowhere"},
                                   {"checkInstalled", true}}}});
    ASSERT_TRUE(f);
    ASSERT_EQ(f->associatedApps().size(), 1);
    const auto p = performer(matched(f, m_event));
    p->perform();
    // There is no event to wait for when the work must not start, so the queue is pumped for a
    // fixed time instead.
    kestest::pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(m_completions.isEmpty());
    // The alert is the entire record: there is no begin mark, so no end mark is owed either.
    EXPECT_EQ(m_delegates.performing->calls(), QStringList({"alert:Missing App: Nowhere"}));
    // Index 2 is the confirm button, as alertTexts() holds message, informative text, confirm and
    // cancel in that order.
    EXPECT_EQ(m_delegates.performing->alertTexts().at(2), "Visit Nowhere Website");
    platform::Workspace::setShared(nullptr);
}

} // namespace
