// Automation permission and the script helpers: the refusal of a system without the feature, concurrent
// checks joining one question, the time-outs (with late answers landing in shared state), the alert
// texts, handler calls and the in-process run with its time-out.

#include "Kes/actions/perform/KesAutomationPermission.h"
#include "Kes/runtime/api/KesRunAppleScript.h"
#include "Kes/actions/perform/KesPerformingDelegate.h"
#include "ScriptRunner/KesAppleEvent.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "PerformTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

/// A question that answers only when released.
class Gate {
public:
    // The predicate covers a gate opened before the wait began as well as spurious wake-ups. Once
    // open, the gate stays open, so later waits return at once with the same answer.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        return m_answer;
    }
    void open(bool answer)
    {
        {
            // The answer is written under the same lock as the flag, so a waiter that sees the
            // gate open also sees the right answer.
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_answer = answer;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    bool m_answer = false;
};

// The question, the time-out and the pending asks are shared by the whole process, so each test
// must hand them back in their default state.
class KesAutomationPermissionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        KesSetAutomationPermissionQuestion({});
        KesSetAutomationPermissionTimeoutForTesting(std::nullopt);
        // An ask left without an answer makes the next check for the same app fail at once, as the
        // time-out test shows, so none may be carried into another test.
        KesResetAutomationPermissionAsksForTesting();
    }
    platform::ScopedRecordingSystemLog m_log;
};

TEST_F(KesAutomationPermissionTest, WithoutTheFeatureEveryCheckRefusesNamingIt)
{
    QString reason;
    // No question is installed in this test, so the check meets the system's own lack of the
    // feature.
    EXPECT_FALSE(KesCheckAutomationPermission(QStringLiteral("com.example.app"), &reason));
    EXPECT_EQ(reason, "AppleScript is not available on this system");
}

TEST_F(KesAutomationPermissionTest, ConcurrentChecksJoinOneQuestion)
{
    // Gate and counter are shared and captured by value, so the question keeps them alive
    // independently of this test's locals.
    auto gate = std::make_shared<Gate>();
    auto asked = std::make_shared<std::atomic<int>>(0);
    KesSetAutomationPermissionQuestion([gate, asked](const QString &) {
        ++*asked;
        return gate->wait();
    });
    // Far longer than the 20 ms pause below, so neither check should time out while the gate is
    // closed.
    KesSetAutomationPermissionTimeoutForTesting(10);
    // The check blocks until it is answered, so each one needs its own thread while this one
    // controls the gate.
    auto first =
        std::async(std::launch::async, [] { return KesCheckAutomationPermission("com.example.a", nullptr); });
    // The second check may start only once the first question is pending; otherwise either of them
    // could be the one that asks.
    ASSERT_TRUE(kestest::pumpUntil([&] { return asked->load() == 1; }));
    auto second =
        std::async(std::launch::async, [] { return KesCheckAutomationPermission("com.example.a", nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the second is waiting, not asking
    gate->open(true);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(asked->load(), 1);
    // Answered asks are gone: the next check asks again.
    EXPECT_TRUE(KesCheckAutomationPermission("com.example.a", nullptr));
    // The gate is still open, so this further question was answered at once and raised the count
    // from 1 to 2.
    EXPECT_EQ(asked->load(), 2);
}

TEST_F(KesAutomationPermissionTest, TimeOutsAndAnAskThatNeverResolves)
{
    auto gate = std::make_shared<Gate>();
    KesSetAutomationPermissionQuestion([gate](const QString &) { return gate->wait(); });
    KesSetAutomationPermissionTimeoutForTesting(0.1);
    QString reason;
    // The caller gives up after 0.1 seconds, but its question is still blocked in the gate and the
    // ask stays pending.
    EXPECT_FALSE(KesCheckAutomationPermission("com.example.slow", &reason));
    EXPECT_EQ(reason, "Permission request timed out");
    // Cleared so that the next comparison cannot pass on text left by the first check.
    reason.clear();
    const auto start = std::chrono::steady_clock::now();
    // A check for the same app finds the pending ask and refuses without waiting. The 50 ms bound
    // is below the 0.1 second time-out, so waiting a second time would fail it.
    EXPECT_FALSE(KesCheckAutomationPermission("com.example.slow", &reason));
    EXPECT_EQ(reason, "An earlier permission request never resolved");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << "answered at once";
    // The late answer lands in the ask, not in the callers, which are gone.
    gate->open(true);
    // The answer is delivered on another thread, so the first tries may still meet the pending
    // ask. Once it is gone, a new question passes the open gate and returns true.
    EXPECT_TRUE(kestest::pumpUntil([] { return KesCheckAutomationPermission("com.example.slow", nullptr); }));
}

TEST_F(KesAutomationPermissionTest, ZeroTimeOutGivesUpOnAQuestionNotAnsweredAtOnce)
{
    auto gate = std::make_shared<Gate>();
    KesSetAutomationPermissionQuestion([gate](const QString &) { return gate->wait(); });
    // Zero means no waiting here. For KesRunAppleScriptWithTimeout zero means the opposite,
    // waiting without limit, so the two must not be confused.
    KesSetAutomationPermissionTimeoutForTesting(0);
    QString reason;
    EXPECT_FALSE(KesCheckAutomationPermission("com.example.zero", &reason));
    EXPECT_EQ(reason, "Permission request timed out");
    // Releases the question still blocked in the gate so that its thread can finish.
    gate->open(false);
}

TEST_F(KesAutomationPermissionTest, AlertTextsByPane)
{
    const KesPermissionAlertTexts reminders = KesPermissionAlertTextsForPane("Lists", 1);
    EXPECT_EQ(reminders.message, "Kestrix needs permission to access your Reminders");
    EXPECT_EQ(reminders.informativeText,
              "To allow the “Lists” extension to work, grant access to “Kestrix” in Reminders settings.");
    EXPECT_EQ(reminders.confirmButtonTitle, "Open Reminders Settings");
    // Only pane 1 of those tried has its own wording; 0 and 2 both give the Automation texts.
    for (qint64 pane : {0, 2}) {
        const KesPermissionAlertTexts automation = KesPermissionAlertTextsForPane("Lists", pane);
        EXPECT_EQ(automation.message, "Kestrix needs permission to control another app");
        EXPECT_EQ(automation.confirmButtonTitle, "Open Automation Settings");
    }

    // The checks above only compute texts. From here the alert is really presented, through a
    // recording delegate that must be installed first.
    performtest::ScopedDelegates delegates;
    KesShowPermissionAlert("Lists", 0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !delegates.performing->alertTexts().isEmpty(); }));
    EXPECT_EQ(
        delegates.performing->alertTexts(),
        QStringList({"Kestrix needs permission to control another app",
                     "To allow the “Lists” extension to work, grant access under “Kestrix” in Automation "
                     "settings.",
                     "Open Automation Settings", "Cancel"}));
}

/// Records the events it gets and runs as long as told.
class FakeEngine : public KesScriptEngine {
public:
    std::mutex mutex;
    QList<KesAppleEvent> events;
    // The outcome settings are atomic because a run can read them on another thread while the test
    // changes them.
    std::atomic<int> runTimeMs{0};
    std::atomic<qint64> failWith{0}; // 0: the run succeeds

    LoadResult loadCompiledScript(const QString &) override
    {
        return {LoadStatus::Loaded, std::make_shared<Script>(), {}};
    }
    LoadResult createScript(const QString &) override
    {
        return {LoadStatus::Loaded, std::make_shared<Script>(), {}};
    }
    RunResult run(Script &) override
    {
        // The outcome is read before the sleep, so a run that has already begun keeps it even if
        // the test sets a new failure while it sleeps.
        const qint64 failure = failWith.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(runTimeMs.load()));
        if (failure)
            return {std::nullopt, {failure, QStringLiteral("it broke")}};
        return {KesAppleEventDescriptor::textDescriptor("ran"), {}};
    }
    RunResult executeEvent(Script &, const KesAppleEvent &event) override
    {
        // Guards the list against handler calls arriving from different threads.
        std::lock_guard lock(mutex);
        events.append(event);
        return {KesAppleEventDescriptor::textDescriptor("called"), {}};
    }
};

TEST_F(KesAutomationPermissionTest, HandlerCallsAimAtOurOwnProcess)
{
    FakeEngine engine;
    const auto script = std::make_shared<KesScriptEngine::Script>();
    EXPECT_TRUE(KesCallAppleScriptHandler(engine, *script, "greet", {}, nullptr));
    EXPECT_TRUE(KesCallAppleScriptHandler(engine, *script, "greet",
                                          {KesAppleEventDescriptor::textDescriptor("a")}, nullptr));
    ASSERT_EQ(engine.events.size(), 2);
    // The reference stays valid because no further event is appended to the list after this point.
    const KesAppleEvent &bare = engine.events.at(0);
    EXPECT_EQ(bare.eventClass, KesAppleEvent::kClassAppleScript);
    EXPECT_EQ(bare.eventId, KesAppleEvent::kIdCallSubroutine);
    EXPECT_EQ(bare.parameter(KesAppleEvent::kKeySubroutineName),
              KesAppleEventDescriptor::textDescriptor("greet"));
    EXPECT_FALSE(bare.parameter(KesAppleEvent::kKeyDirectObject)) << "no parameters, no direct parameter";
    // Even a single parameter travels inside a list, so "a" arrives as a list of one text
    // descriptor.
    EXPECT_EQ(engine.events.at(1).parameter(KesAppleEvent::kKeyDirectObject),
              KesAppleEventDescriptor::listDescriptor({KesAppleEventDescriptor::textDescriptor("a")}));
}

TEST_F(KesAutomationPermissionTest, InProcessRunWaitsOrTimesOut)
{
    // Shared because a run that timed out goes on using the engine after its caller has returned.
    auto engine = std::make_shared<FakeEngine>();
    const auto script = std::make_shared<KesScriptEngine::Script>();
    QString message;
    std::optional<qint64> number;

    engine->runTimeMs = 150;
    EXPECT_EQ(KesRunAppleScriptWithTimeout(engine, script, {}, std::nullopt, {}, &message, &number, 0),
              std::optional<QString>("ran"))
        << "a time-out of 0 waits however long the script runs";

    // The script takes 150 ms and the limit is 0.02 seconds, that is 20 ms, so the caller leaves
    // while the run is still sleeping.
    EXPECT_FALSE(KesRunAppleScriptWithTimeout(engine, script, {}, std::nullopt, {}, &message, &number, 0.02));
    EXPECT_EQ(message, "Script request timed out");

    engine->runTimeMs = 0;
    engine->failWith = -2753;
    // A failing run returns no value and fills both outputs: the number alone, and a message
    // combining the number with the engine's text.
    EXPECT_FALSE(KesRunAppleScriptWithTimeout(engine, script, {}, std::nullopt, {}, &message, &number, 5));
    EXPECT_EQ(message, "AppleScript error code -2753 with message: it broke");
    EXPECT_EQ(number, std::optional<qint64>(-2753));

    // With a target, the permission check comes first: here it refuses without running anything.
    message.clear();
    // No question is installed, so the check for the target refuses. The empty event list
    // afterwards proves that handler "h" was never called.
    EXPECT_FALSE(KesRunAppleScriptWithTimeout(engine, script, "h", QList<KesAppleEventDescriptor>(),
                                              "com.example.t", &message, &number, 5));
    EXPECT_EQ(message, "AppleScript is not available on this system");
    EXPECT_TRUE(engine->events.isEmpty());
    std::this_thread::sleep_for(
        std::chrono::milliseconds(200)); // the timed-out run finishes into its own state
}

TEST_F(KesAutomationPermissionTest, EscapesForStringLiterals)
{
    // Each quote and each backslash gains one backslash. Backslashes have to be escaped before or
    // together with the quotes, or those added for the quotes would be doubled as well.
    EXPECT_EQ(KesEscapeForAppleScriptString(R"(say "hi" \ bye)"), R"(say \"hi\" \\ bye)");
    // No surrounding quotes are added, so empty text stays empty.
    EXPECT_EQ(KesEscapeForAppleScriptString(""), "");
}

} // namespace
