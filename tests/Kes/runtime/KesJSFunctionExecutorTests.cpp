/*
 * Runs small scripted functions through KesJSFunctionExecutor and checks the KesExecutionResult
 * that reaches the completion. Most tests build a Call with the fixture's callOf, adjust a field
 * or two, and hand it to run, or to start and waitForResult when something must happen while the
 * script is still pending. Script runs on the runtime's JS queue while the tests pump the main
 * thread, so values held by a jsRef are read through runSyncOnJSQueue. The later tests cover what
 * ends a run from outside: refused calls, a cancelled stop token and the watchdog's time limit.
 */
#include "Kes/runtime/KesJSFunctionExecutor.h"

#include "ScriptRunFixture.h"

#include "Kes/runtime/KesJSWatchdog.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "XVKit/XVDispatch.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

using runtimetest::ScriptRunFixture;

namespace {

class KesJSFunctionExecutorTests : public ScriptRunFixture {};

} // namespace

TEST_F(KesJSFunctionExecutorTests, ValuesAndFulfilledPromisesBecomeSuccess)
{
    KesExecutionResultPtr result = run(callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 'hello' }")));
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess);
    EXPECT_EQ(result->text(), QStringLiteral("hello"));

    // An async function hands back a promise; the result carries the object it fulfilled with,
    // converted to a map, and not the promise itself.
    result = run(callOf(QStringLiteral("f"), QStringLiteral("{ f: async () => ({ n: 3 }) }")));
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess);
    EXPECT_EQ(result->value().toMap().value(QStringLiteral("n")).toInt(), 3);

    // A thenable that is not one of the context's promises is a plain value.
    result = run(
        callOf(QStringLiteral("f"), QStringLiteral("{ f: () => ({ then() { log.push('then'); }, k: 1 }) }")));
    EXPECT_EQ(result->value().toMap().value(QStringLiteral("k")).toInt(), 1);
    // JavaScript's own promise resolution would have called then and pushed to log. The empty
    // array shows that the executor left the method alone.
    EXPECT_EQ(json(QStringLiteral("log")), QStringLiteral("[]"));

    // Population results stay script values.
    result =
        run(callOf(QStringLiteral("f"), QStringLiteral("{ f: () => [1, 2] }"), KesRuntimePhase::Population));
    // In the Population phase value() stays invalid and the array is reachable through jsRef
    // alone. The jsRef check must be fatal, because the next step dereferences it.
    EXPECT_FALSE(result->value().isValid());
    ASSERT_TRUE(result->jsRef());
    EXPECT_EQ(KesJSQueues::runSyncOnJSQueue([&] { return result->jsRef()->value().toJSON(); }),
              QStringLiteral("[1,2]"));
}

TEST_F(KesJSFunctionExecutorTests, FailuresAreClassified)
{
    // One thrown expression and the outcome it must give. The sign-in flag and the pane are
    // separate from the status, so a case can combine them; pane 0 goes with the cases that name
    // no pane.
    struct Case {
        const char *thrown;
        KesExecutionStatus status;
        bool notSignedIn;
        qint64 pane;
    };
    // A class can come from the message text, from __kestrixSignal or from response.status. An
    // unknown signal and a 500 response both stay general errors, while 403 gives a settings error
    // with the sign-in flag. In the last case the sources meet: the signal decides the status and
    // supplies pane 1, and the 401 still sets the sign-in flag.
    const Case cases[] = {
        {"new Error('boom')", KesExecutionStatusError, false, 0},
        {"new Error('Not Signed In')", KesExecutionStatusSettingsError, true, 0},
        {"new Error('SETTINGS ERROR: no key')", KesExecutionStatusSettingsError, false, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'signInRequired' })",
         KesExecutionStatusSettingsError, true, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'settingsRequired' })",
         KesExecutionStatusSettingsError, false, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'other' })", KesExecutionStatusError, false, 0},
        {"Object.assign(new Error('x'), { response: { status: 403 } })", KesExecutionStatusSettingsError,
         true, 0},
        {"Object.assign(new Error('x'), { response: { status: 500 } })", KesExecutionStatusError, false, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'permissionRequired', __kestrixPermissionPane: 1, "
         "response: { status: 401 } })",
         KesExecutionStatusPermissionError, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.thrown);
        // Both ways to fail must be classified alike: a synchronous throw and a promise that is
        // already rejected. The %1 marker takes the thrown expression, so ten cases give twenty
        // runs.
        for (const char *form : {"{ f() { throw %1; } }", "{ f() { return Promise.reject(%1); } }"}) {
            SCOPED_TRACE(form);
            KesExecutionResultPtr result = run(
                callOf(QStringLiteral("f"), QString::fromLatin1(form).arg(QString::fromLatin1(c.thrown))));
            EXPECT_EQ(result->status(), c.status);
            EXPECT_EQ(result->isNotSignedIn(), c.notSignedIn);
            EXPECT_EQ(result->permissionPane(), c.pane);
            // The reason is made of the error's name and message, as in "Error: boom". The thrown
            // value also stays available as a script reference, even though the run failed.
            EXPECT_TRUE(result->failureReason().startsWith(QStringLiteral("Error: ")));
            EXPECT_TRUE(result->jsRef());
        }
    }

    // With no function name the container itself is what gets called. This one is a plain object,
    // so the call fails, and the message uses "anonymous" in place of the missing name.
    KesExecutionResultPtr result = run(callOf(QString(), QStringLiteral("{ notAFunction: 1 }")));
    EXPECT_EQ(result->status(), KesExecutionStatusError);
    EXPECT_TRUE(result->failureReason().contains(QStringLiteral("Failed to invoke anonymous as function")));
    // A named function that the container lacks also ends as a general error result, so the
    // completion still arrives.
    result = run(callOf(QStringLiteral("missing"), QStringLiteral("{}")));
    EXPECT_EQ(result->status(), KesExecutionStatusError);
}

// The order of the second and third arguments depends on the host's build number. Up to 3748 the
// function gets input, context, options; from 3749 it gets input, options, context. The two
// versions tested sit on either side of that boundary.
TEST_F(KesJSFunctionExecutorTests, ArgumentOrderFollowsTheHostsBuild)
{
    for (qint64 version : {qint64(3748), qint64(3749)}) {
        SCOPED_TRACE(version);
        // The context is replaced before the event is filled, so that the selection and context
        // objects are evaluated after the switch to the new host.
        makeContext(std::make_shared<runtimetest::VersionedHost>(version));
        KesEventPtr event = KesEvent::mockEvent();
        event->setSelection(evaluate(QStringLiteral("{ tag: 'input' }")));
        event->setContext(evaluate(QStringLiteral("{ tag: 'context' }")));
        // The function reports its arguments by tag, in the order received. The options object has
        // no tag and shows up as 'options', while an undefined argument would appear under its own
        // name instead of throwing on x.tag.
        KesJSFunctionExecutor::Call call =
            callOf(QStringLiteral("f"),
                   QStringLiteral(
                       "{ f: (...a) => a.map(x => x === undefined ? 'undefined' : (x.tag || 'options')) }"),
                   KesRuntimePhase::Population);
        call.event = event;
        KesExecutionResultPtr result = run(std::move(call));
        ASSERT_EQ(result->status(), KesExecutionStatusSuccess);
        const QString order =
            KesJSQueues::runSyncOnJSQueue([&] { return result->jsRef()->value().toJSON(); });
        EXPECT_EQ(order, version == 3748 ? QStringLiteral("[\"input\",\"context\",\"options\"]")
                                         : QStringLiteral("[\"input\",\"options\",\"context\"]"));
    }
}

// A call that cannot start must still be answered exactly once, on the main thread, and not from
// inside the execute call. Callers can then rely on their code after execute having run before the
// completion does.
TEST_F(KesJSFunctionExecutorTests, EarlyFailuresCompleteOnceOnTheMainQueueAfterExecuteReturns)
{
    // Each case starts from a valid call, and spoil removes one required part. withRef selects the
    // entry point, since both have to refuse a missing host in the same way.
    struct Case {
        const char *name;
        bool withRef;
        std::function<void(KesJSFunctionExecutor::Call &)> spoil;
        QString reason;
    };
    const Case cases[] = {
        {"no event", false, [](KesJSFunctionExecutor::Call &call) { call.event = nullptr; },
         QStringLiteral("Internal error: no event")},
        {"no host", false, [](KesJSFunctionExecutor::Call &call) { call.host = nullptr; },
         QStringLiteral("Internal error: no runtime host")},
        {"no host, by reference", true, [](KesJSFunctionExecutor::Call &call) { call.host = nullptr; },
         QStringLiteral("Internal error: no runtime host")},
        {"empty reference", true, [](KesJSFunctionExecutor::Call &call) { call.container = nullptr; },
         QStringLiteral("Internal error: no function container")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KesJSFunctionExecutor::Call call =
            callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 1 }"), KesRuntimePhase::Action);
        c.spoil(call);
        // These are atomic because the completion could run on another thread if the rule under
        // test were broken, and the test must be able to report that.
        std::atomic<bool> returned{false};
        std::atomic<int> completions{0};
        std::atomic<bool> afterReturn{false};
        std::atomic<bool> onMainThread{false};
        KesExecutionResultPtr result;
        call.completion = [&](const KesExecutionResultPtr &given) {
            // Copies the flag as it stands at this moment. A completion called from within execute
            // would see false here, because returned is set after the call comes back.
            afterReturn = returned.load();
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            result = given;
            ++completions;
        };
        {
            platform::ScopedRecordingSystemLog log; // the refusals are logged; not the subject here
            if (c.withRef)
                KesJSFunctionExecutor::executeWithContainerRef(std::move(call));
            else
                KesJSFunctionExecutor::execute(std::move(call));
            returned = true;
            ASSERT_TRUE(kestest::pumpUntil([&] { return completions.load() > 0; }));
            // Anything queued behind the first completion has had its turn too.
            KesJSQueues::runSyncOnJSQueue([] {});
            // The JS queue is drained first and the main thread's events second. A second
            // completion posted from the JS queue would be delivered by this pass and raise the
            // count to 2.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(completions.load(), 1);
        EXPECT_TRUE(afterReturn.load());
        EXPECT_TRUE(onMainThread.load());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status(), KesExecutionStatusError);
        EXPECT_EQ(result->failureReason(), c.reason);
    }

    // The auth phase needs no event.
    KesJSFunctionExecutor::Call call =
        callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 'ok' }"), KesRuntimePhase::Auth);
    call.event = nullptr;
    EXPECT_EQ(run(std::move(call))->text(), QStringLiteral("ok"));
}

// A promise that stays pending gives the executor nothing to wait for but the stop token. The
// token is reached through the call's frame, whose state must be set before the call starts.
TEST_F(KesJSFunctionExecutorTests, StopTokenEndsAPromiseThatNeverSettles)
{
    auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Harness, QStringLiteral("f"));
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    frame->setState(state);
    KesJSFunctionExecutor::Call call =
        callOf(QStringLiteral("f"), QStringLiteral("{ f: () => new Promise(() => {}) }"));
    call.frame = frame;
    start(std::move(call));
    // The round trip through the JS queue lets work already queued there run before the count is
    // read. A count of 1 means the function is now waiting, so the cancel below hits a pending run
    // and not one that has yet to begin.
    ASSERT_TRUE(kestest::pumpUntil([&] {
        return KesJSQueues::runSyncOnJSQueue([] { return true; }) &&
               KesRuntimeInvocation::allFunctionWaitingCount() == 1;
    }));
    EXPECT_FALSE(m_result);
    state->stopToken()->cancel();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(m_result->status(), KesExecutionStatusStopped);
    EXPECT_EQ(m_result->failureReason(), QStringLiteral("Stopped by user"));
}

// Continuations get names such as "zero delay timer for greet", and the root name is what follows
// the last " for ". So "a for b for c" gives "c", and a name without that word is returned whole.
TEST_F(KesJSFunctionExecutorTests, RootDebugNameIsTheTextAfterTheLastFor)
{
    struct Case {
        QString name;
        QString expected;
    } const cases[] = {
        {QStringLiteral("greet"), QStringLiteral("greet")},
        {QStringLiteral("zero delay timer for greet"), QStringLiteral("greet")},
        {QStringLiteral("a for b for c"), QStringLiteral("c")},
    };
    for (const Case &c : cases) {
        KesJSFunctionExecutor::Call call = callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 0 }"));
        call.debugName = c.name;
        // f is a native function here because the root name has to be read while the call is
        // running. It returns the name as its result, which makes it visible to the test.
        call.container = KesJSQueues::runSyncOnJSQueue([&] {
            platform::JSContextPtr context = m_global->value().context();
            platform::JSValue object = context->makeObject();
            object.setProperty(QStringLiteral("f"),
                               context->makeFunction(QStringLiteral("f"), [](const platform::JSCall &jsCall) {
                                   return jsCall.context()->makeString(
                                       KesJSFunctionExecutor::currentRootDebugName());
                               }));
            return KesJSRef::refWithValue(object);
        });
        EXPECT_EQ(run(std::move(call))->text(), c.expected);
    }
    // The name belongs to a call in progress. With no call running, the same query on the same
    // queue gives a null string.
    EXPECT_TRUE(
        KesJSQueues::runSyncOnJSQueue([] { return KesJSFunctionExecutor::currentRootDebugName(); }).isNull());
}

TEST_F(KesJSFunctionExecutorTests, ContainerReferenceVariantStartsOnTheRuntimeQueue)
{
    // Shared between the completion and the waiting test through a shared_ptr, so the completion
    // has valid storage even if the test has stopped waiting. The mutex guards the fields in case
    // the two sides are on different threads.
    struct Outcome {
        std::mutex mutex;
        KesExecutionResultPtr result;
        bool onRuntimeQueue = false;
        bool onMainThread = false;
    };
    auto startWithRef = [](KesJSFunctionExecutor::Call call) {
        auto outcome = std::make_shared<Outcome>();
        call.completion = [outcome](const KesExecutionResultPtr &result) {
            std::lock_guard lock(outcome->mutex);
            EXPECT_FALSE(outcome->result) << "completed twice";
            outcome->result = result;
            outcome->onRuntimeQueue = KesIsOnJSQueue();
            outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        KesJSFunctionExecutor::executeWithContainerRef(std::move(call));
        return outcome;
    };
    // Pumps the main thread, since a completion delivered there could not run while this thread
    // blocked. The result is null after a timeout, which the callers catch with ASSERT_TRUE.
    auto await = [](const std::shared_ptr<Outcome> &outcome) {
        EXPECT_TRUE(kestest::pumpUntil(
            [&] {
                std::lock_guard lock(outcome->mutex);
                return outcome->result != nullptr;
            },
            20000));
        std::lock_guard lock(outcome->mutex);
        return outcome->result;
    };

    std::shared_ptr<Outcome> outcome =
        startWithRef(callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 'hello' }")));
    ASSERT_TRUE(await(outcome));
    EXPECT_EQ(outcome->result->text(), QStringLiteral("hello"));
    EXPECT_TRUE(outcome->onMainThread);

    // The checks run on the runtime queue; their failure is answered on the main queue all the same.
    KesJSFunctionExecutor::Call call = callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 1 }"));
    call.host = nullptr;
    outcome = startWithRef(std::move(call));
    ASSERT_TRUE(await(outcome));
    EXPECT_EQ(outcome->result->failureReason(), QStringLiteral("Internal error: no runtime host"));
    EXPECT_FALSE(outcome->onRuntimeQueue);
    EXPECT_TRUE(outcome->onMainThread);

    // An empty reference: logged, and a general failure on the main queue.
    {
        platform::ScopedRecordingSystemLog log;
        call = callOf(QStringLiteral("f"), QStringLiteral("{}"));
        call.container = nullptr;
        call.debugName = QStringLiteral("empty one");
        outcome = startWithRef(std::move(call));
        ASSERT_TRUE(await(outcome));
        EXPECT_EQ(outcome->result->status(), KesExecutionStatusError);
        EXPECT_EQ(outcome->result->failureReason(), QStringLiteral("Internal error: no function container"));
        EXPECT_TRUE(outcome->onMainThread);
        // The log names the call by its debugName, while the failure reason given to the caller
        // leaves the name out.
        EXPECT_EQ(log.lines(),
                  QStringList{"[ERROR] KesJSFunctionExecutor: executeFunction: no container for empty one"});
    }
}

// A continuation shares the frame of a run that is already under way. If its container is empty it
// must be logged and dropped; finishing the shared run with an error would cut off a script that
// can still settle.
TEST_F(KesJSFunctionExecutorTests, EmptyContainerReferenceLeavesAContinuationsRunAlone)
{
    auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Harness, QStringLiteral("f"));
    // The lambda is called on the spot to attach the frame before start takes the call. The script
    // stores its resolver as globalThis.finish, so the test decides when the run ends.
    start([&] {
        KesJSFunctionExecutor::Call call = callOf(
            QStringLiteral("f"), QStringLiteral("{ f: () => new Promise(r => { globalThis.finish = r; }) }"));
        call.frame = frame;
        return call;
    }());
    ASSERT_TRUE(kestest::pumpUntil([&] { return json(QStringLiteral("typeof finish")) == "\"function\""; }));

    platform::ScopedRecordingSystemLog log;
    // This call has no container and no completion. Its one link to the pending run is the frame,
    // so any result that reached m_result would have come through that frame.
    KesJSFunctionExecutor::Call continuation;
    continuation.phase = KesRuntimePhase::Harness;
    continuation.debugName = QStringLiteral("callback");
    continuation.host = m_host;
    continuation.frame = frame;
    KesJSFunctionExecutor::executeWithContainerRef(std::move(continuation));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !log.lines().isEmpty(); }));
    // Whatever the queue handed to the main queue by now arrives before this marker.
    bool marker = false;
    KesJSQueues::jsQueue()->async([&marker] { XVDispatchMainAsync([&marker] { marker = true; }); });
    ASSERT_TRUE(kestest::pumpUntil([&] { return marker; }));
    EXPECT_FALSE(m_result) << "the run must go on";

    // Settling the original promise shows that the run was still live after the refused
    // continuation, and that it ends with its own value.
    evaluate(QStringLiteral("finish('done')"));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(m_result->status(), KesExecutionStatusSuccess);
    EXPECT_EQ(m_result->text(), QStringLiteral("done"));
}

TEST_F(KesJSFunctionExecutorTests, TheWatchdogEndsBusyCallsByTheirLimitOrTheirStop)
{
    // Holds the settings for this test, so the limits written below are the ones the watchdog
    // reads.
    runtimetest::ScopedMemoryDefaults defaults;
    // Actions are held to the time setting.
    defaults.defaults().setDouble(0.3, KesJSWatchdog::timeLimitKey());
    KesExecutionResultPtr result =
        run(callOf(QStringLiteral("f"), QStringLiteral("{ f() { for (;;) {} } }"), KesRuntimePhase::Action));
    EXPECT_EQ(result->status(), KesExecutionStatusError);
    EXPECT_EQ(result->failureReason(), QStringLiteral("Script stopped: it ran longer than 0.3 s"));
    // Also a loop reached only after an await.
    result = run(callOf(QStringLiteral("f"), QStringLiteral("{ async f() { await null; for (;;) {} } }"),
                        KesRuntimePhase::Action));
    // The await ends the first stretch of the function, so the loop runs later as a promise job.
    // The limit has to cover that job as well, with the same message.
    EXPECT_EQ(result->failureReason(), QStringLiteral("Script stopped: it ran longer than 0.3 s"));

    // An extension whose module never finishes loading.
    KesErrorPtr error;
    // This call is synchronous: it returns an empty object and fills error once the limit has
    // stopped the script.
    EXPECT_FALSE(KesJSFunctionExecutor::extensionObjectFromScript(QStringLiteral("for (;;) {}"), m_host,
                                                                  QStringLiteral("endless"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Script stopped: it ran longer than 0.3 s"));

    // Without a limit, stopping the run ends the loop; the runtime queue is free again after it.
    defaults.defaults().setDouble(0, KesJSWatchdog::timeLimitKey());
    auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Action, QStringLiteral("f"));
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    frame->setState(state);
    KesJSFunctionExecutor::Call call =
        callOf(QStringLiteral("f"), QStringLiteral("{ f() { for (;;) {} } }"), KesRuntimePhase::Action);
    call.frame = frame;
    start(std::move(call));
    // The count is polled without the round trip through the JS queue used in the stop-token test.
    // The loop occupies that queue, so a synchronous call onto it would block here and the cancel
    // below would never be reached.
    ASSERT_TRUE(kestest::pumpUntil([&] { return KesRuntimeInvocation::allFunctionWaitingCount() == 1; }));
    QThread::msleep(200); // well inside the loop
    state->stopToken()->cancel();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(m_result->status(), KesExecutionStatusStopped);
    EXPECT_EQ(run(callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 'after' }")))->text(),
              QStringLiteral("after"));
}
