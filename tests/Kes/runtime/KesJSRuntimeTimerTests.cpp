/*
 * Runs small scripts through the function executor and checks how their timers decide when a run
 * ends and with what result. A run that has armed timers stays open after its function returns,
 * until the last one has fired, been cleared, been ended by a throwing callback or been stopped
 * through its token. Identifiers and the timer count live in one shared runtime, so they outlast a
 * single run and tests wait for the count to fall. Scripts report through the global log array,
 * which is compared as JSON.
 */
#include "Kes/runtime/KesJSRuntime.h"

#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>

using runtimetest::ScriptRunFixture;

namespace {

class KesJSRuntimeTimerTests : public ScriptRunFixture {
protected:
    /// Runs the body as the harness function "f" and returns its result.
    KesExecutionResultPtr runBody(const QString &body)
    {
        // The body takes the place of %1 inside a method of an object literal, so it may use
        // return and declare its own constants.
        return run(callOf(QStringLiteral("f"), QStringLiteral("{ f() { %1 } }").arg(body)));
    }
};

} // namespace

TEST_F(KesJSRuntimeTimerTests, RunStaysOpenUntilTheLastCallbackAndKeepsTheRootResult)
{
    // The root finishes first, then the two zero-delay callbacks in the order they were set, then
    // the 10 ms one, which arms another while the run is still open. Its extra arguments reach the
    // callback: 'inner ' + 'x' + 'y' gives "inner xy".
    KesExecutionResultPtr result =
        runBody(QStringLiteral("setTimeout(() => { log.push('outer'); setTimeout((a, b) => log.push('inner ' "
                               "+ a + b), 5, 'x', 'y'); }, 10);"
                               "setTimeout(() => log.push('zero'));"
                               "setTimeout(() => log.push('zero explicit'), 0);"
                               "log.push('root'); return 'root value';"));
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess);
    // The last callback returns 5, the new length of the log, but callback results never replace
    // what the root returned.
    EXPECT_EQ(result->text(), QStringLiteral("root value"));
    EXPECT_EQ(json(QStringLiteral("log")),
              QStringLiteral("[\"root\",\"zero\",\"zero explicit\",\"outer\",\"inner xy\"]"));
    EXPECT_EQ(KesJSRuntime::sharedInstance().timerCount(), 0);
    EXPECT_FALSE(KesJSRuntime::sharedInstance().async());
}

TEST_F(KesJSRuntimeTimerTests, PromiseAwaitingTimersGivesItsValue)
{
    // The promise is still pending when f returns, and the first timer only arms a second. The
    // result must therefore wait for both and take the resolved value.
    KesExecutionResultPtr result = runBody(
        QStringLiteral("return new Promise(r => setTimeout(() => setTimeout(() => r('late'), 1), 1));"));
    EXPECT_EQ(result->text(), QStringLiteral("late"));
}

TEST_F(KesJSRuntimeTimerTests, FirstThrowingCallbackTerminatesAndLaterOnesDoNotRun)
{
    // The 1 ms callback fails while a 30 ms timer and a very long interval are armed. Unless the
    // failure ended them too, the interval would hold the run open.
    KesExecutionResultPtr result = runBody(
        QStringLiteral("setTimeout(() => { log.push('first'); throw new Error('first failure'); }, 1);"
                       "setTimeout(() => { log.push('second'); throw new Error('second failure'); }, 30);"
                       "setInterval(() => log.push('tick'), 1000000);"
                       "return 'ok';"));
    EXPECT_EQ(result->status(), KesExecutionStatusError);
    EXPECT_TRUE(result->failureReason().startsWith(QStringLiteral("Error: first failure")));
    // The count is polled because the result may arrive before the remaining timers are gone.
    ASSERT_TRUE(kestest::pumpUntil([] { return KesJSRuntime::sharedInstance().timerCount() == 0; }));
    EXPECT_EQ(json(QStringLiteral("log")), QStringLiteral("[\"first\"]"));
}

TEST_F(KesJSRuntimeTimerTests, IntervalKeepsTheRunOpenUntilStoppedAndDiesWithIt)
{
    // The frame and its state are built by hand so that the test keeps the stop token, the only
    // thing that ends this run.
    auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Harness, QStringLiteral("f"));
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    frame->setState(state);
    KesJSFunctionExecutor::Call call =
        callOf(QStringLiteral("f"),
               QStringLiteral("{ f() { globalThis.ticks = 0; setInterval(() => ++ticks, 0); return 1; } }"));
    call.frame = frame;
    start(std::move(call));
    ASSERT_TRUE(kestest::pumpUntil([&] { return json(QStringLiteral("ticks")).toInt() >= 3; }));
    // The function has already returned 1, yet no result is delivered while the interval lives.
    EXPECT_FALSE(m_result);
    EXPECT_TRUE(KesJSRuntime::sharedInstance().async());
    state->stopToken()->cancel();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(m_result->status(), KesExecutionStatusStopped);
    ASSERT_TRUE(kestest::pumpUntil([] { return KesJSRuntime::sharedInstance().timerCount() == 0; }));
    // Callbacks already queued are dropped: the count stays where it was once the queue has drained.
    const int ticks = json(QStringLiteral("ticks")).toInt();
    // The condition is never true, so this simply runs the event loop for 50 ms, giving a stray
    // tick time to show.
    kestest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(json(QStringLiteral("ticks")).toInt(), ticks);
    EXPECT_FALSE(KesJSRuntime::sharedInstance().async());
}

TEST_F(KesJSRuntimeTimerTests, ClearingWorksAcrossKindsAndIgnoresUnknownIdentifiers)
{
    // Timeouts and intervals share one set of identifiers, so either clear function cancels either
    // kind. An unknown number, a string and a missing argument are ignored without throwing.
    KesExecutionResultPtr result = runBody(QStringLiteral(
        "const t = setTimeout(() => log.push('timeout'), 5);"
        "const i = setInterval(() => log.push('interval'), 5);"
        "clearInterval(t); clearTimeout(i); clearTimeout(123456); clearTimeout('x'); clearTimeout();"
        "const z = setTimeout(() => log.push('zero')); clearTimeout(z);"
        "return typeof t + ' ' + (i > t);"));
    EXPECT_EQ(result->text(), QStringLiteral("number true"));
    // Clearing does not hold back the zero-delay callback, although it is asked for in the same
    // turn; only the two 5 ms timers are cancelled.
    EXPECT_EQ(json(QStringLiteral("log")), QStringLiteral("[\"zero\"]"));
}

TEST_F(KesJSRuntimeTimerTests, BadArgumentsThrowWithoutUsingAnIdentifier)
{
    // A delay is not converted: the string '100' is refused, and so is an explicit undefined,
    // although leaving the argument out is allowed.
    KesExecutionResultPtr result =
        runBody(QStringLiteral("const errors = [];"
                               "for (const args of [[42], [() => 0, '100'], [() => 0, undefined]]) {"
                               "  try { setTimeout(...args); } catch (e) { errors.push(e.message); } }"
                               "try { setInterval(); } catch (e) { errors.push(e.message); }"
                               "return errors.join('|');"));
    // The last message comes from setInterval, which shares its wording, prefix included, with
    // setTimeout.
    EXPECT_EQ(result->text(), QStringLiteral("setTimeout: requires function argument|"
                                             "setTimeout: delay must be specified as a number|"
                                             "setTimeout: delay must be specified as a number|"
                                             "setTimeout: requires function argument"));
}

// Mended: a run may only clear its own timers, since identifiers are small process-wide numbers.
TEST_F(KesJSRuntimeTimerTests, ClearTimeoutCannotCancelAnotherRunsTimer)
{
    KesJSFunctionExecutor::Call first =
        callOf(QStringLiteral("f"),
               QStringLiteral("{ f() { globalThis.victim = setTimeout(() => log.push('victim'), 20); } }"));
    KesExecutionResultPtr victimResult;
    first.completion = [&](const KesExecutionResultPtr &result) {
        victimResult = result;
    };
    // Started without waiting for its end, since the second run has to happen while this timer is
    // armed.
    KesJSFunctionExecutor::execute(std::move(first));
    // Once the timer is counted, the global victim holds its identifier for the next script to
    // use.
    ASSERT_TRUE(kestest::pumpUntil([] { return KesJSRuntime::sharedInstance().timerCount() == 1; }));

    // The foreign clear does not throw, so the script reaches its return; that it had no effect
    // shows in the log below.
    EXPECT_EQ(runBody(QStringLiteral("clearTimeout(victim); return 'tried';"))->text(),
              QStringLiteral("tried"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return victimResult != nullptr; }));
    EXPECT_EQ(json(QStringLiteral("log")), QStringLiteral("[\"victim\"]"));
}

// Mended: negative and not-a-number delays run as zero-delay timers; intervals get a floor.
TEST_F(KesJSRuntimeTimerTests, DelaysAreMendedBeforeArming)
{
    // The interval at -1 logs once and clears itself. The one at 0.5 logs nothing, but it too must
    // fire and clear itself before the run can end.
    KesExecutionResultPtr result = runBody(QStringLiteral(
        "setTimeout(() => log.push('negative'), -50);"
        "setTimeout(() => log.push('nan'), NaN);"
        "globalThis.interval = setInterval(() => { log.push('interval'); clearInterval(interval); }, -1);"
        "globalThis.slow = setInterval(() => clearInterval(slow), 0.5);"
        "log.push('root');"));
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess);
    EXPECT_EQ(json(QStringLiteral("log")), QStringLiteral("[\"root\",\"negative\",\"nan\",\"interval\"]"));

    // The recorded delays, while the timers are armed.
    std::shared_ptr<KesJSRef> ids;
    KesJSFunctionExecutor::Call call =
        callOf(QStringLiteral("f"), QStringLiteral("{ f() { return [setInterval(() => 0, 0), setInterval(() "
                                                   "=> 0, NaN), setTimeout(() => 0, 7)]; } }"));
    call.frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Harness, QStringLiteral("f"));
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    call.frame->setState(state);
    start(std::move(call));
    ASSERT_TRUE(kestest::pumpUntil([] { return KesJSRuntime::sharedInstance().timerCount() == 3; }));
    // A negative delay marks an identifier with no armed timer. Scanning upwards lists the timers
    // in the order they were set, provided the shared identifiers are still below 100.
    const QVariantList delays = [&] {
        QVariantList list;
        for (quint32 id = 1; id < 100; ++id) {
            const double delay = KesJSRuntime::sharedInstance().timerDelayMs(id);
            if (delay >= 0)
                list.append(delay);
        }
        return list;
    }();
    const double floor = static_cast<double>(KesJSRuntime::kMinimumIntervalMs.count());
    // Intervals asked for with 0 and NaN both get the floor, while the 7 ms timeout keeps its own
    // delay.
    EXPECT_EQ(delays, (QVariantList{floor, floor, 7.0}));
    state->stopToken()->cancel();
    ASSERT_TRUE(waitForResult());
}

// Mended: after the identifier wraps, identifiers of armed timers are skipped (and 0 is never used).
TEST_F(KesJSRuntimeTimerTests, WrappedIdentifiersSkipThoseInUse)
{
    KesJSRuntime &runtime = KesJSRuntime::sharedInstance();
    // The next two identifiers are then 1 and 2, and their long delays keep them in use for the
    // rest of the test.
    runtime.setLastTimerIdentifierForTesting(0);
    auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Harness, QStringLiteral("f"));
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    frame->setState(state);
    KesJSFunctionExecutor::Call call = callOf(
        QStringLiteral("f"),
        QStringLiteral(
            "{ f() { log.push(setTimeout(() => 0, 100000)); log.push(setTimeout(() => 0, 100000)); } }"));
    call.frame = frame;
    bool firstCompleted = false;
    call.completion = [&](const KesExecutionResultPtr &) {
        firstCompleted = true;
    };
    KesJSFunctionExecutor::execute(std::move(call));
    ASSERT_TRUE(kestest::pumpUntil([&] { return runtime.timerCount() == 2; }));

    // The next identifier is 4294967295. After it the counter wraps: 0 is passed over, 1 and 2 are
    // taken, so the second interval gets 3.
    runtime.setLastTimerIdentifierForTesting(UINT_MAX - 1);
    KesJSFunctionExecutor::Call second =
        callOf(QStringLiteral("g"),
               QStringLiteral(
                   "{ g() { const a = setInterval(() => 0, 100000); const b = setInterval(() => 0, 100000);"
                   " clearInterval(a); clearInterval(b); return a + ',' + b; } }"));
    EXPECT_EQ(run(std::move(second))->text(), QStringLiteral("%1,3").arg(UINT_MAX));
    EXPECT_EQ(json(QStringLiteral("log")), QStringLiteral("[1,2]"));
    state->stopToken()->cancel();
    // Waits for the completion as well as the count, because the completion writes to a local
    // variable of this test.
    ASSERT_TRUE(kestest::pumpUntil([&] { return firstCompleted && runtime.timerCount() == 0; }));
}

// Mended: outside a frame that allows asynchronous globals every timer function throws the same refusal
// (a zero delay used to throw an internal error, a non-zero one returned an identifier that never fired).
TEST_F(KesJSRuntimeTimerTests, TimersOutsideAnAsyncFrameAreRefused)
{
    // Each call logs either its refusal or 'allowed', and a callback that fired would add 'ran',
    // so four refusals alone prove that nothing was armed.
    const QString tries = QStringLiteral(
        "for (const call of [() => setTimeout(() => log.push('ran'), 0),"
        "                    () => setTimeout(() => log.push('ran'), 10),"
        "                    () => setInterval(() => log.push('ran'), 10), () => clearTimeout(1)]) {"
        "  try { call(); log.push('allowed'); } catch (e) { log.push(e.message); }"
        "}");
    const QString refused = QStringLiteral("\"Async functions are not available at this time\"");
    const QString fourRefusals = QStringLiteral("[%1,%1,%1,%1]").arg(refused);

    // No frame at all: script evaluated straight in the context.
    evaluate(QStringLiteral("(() => { %1 })()").arg(tries));
    EXPECT_EQ(json(QStringLiteral("log")), fourRefusals);

    // A population frame grants no asynchronous globals either.
    evaluate(QStringLiteral("log.length = 0"));
    // The script catches the refusals itself, so the run still succeeds.
    KesExecutionResultPtr result = run(callOf(
        QStringLiteral("f"), QStringLiteral("{ f() { %1 } }").arg(tries), KesRuntimePhase::Population));
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess);
    // Longer than the 10 ms delays above, so a timer armed by mistake would have had time to log.
    kestest::pumpFor(50);
    EXPECT_EQ(json(QStringLiteral("log")), fourRefusals);
    EXPECT_EQ(KesJSRuntime::sharedInstance().timerCount(), 0);
}

namespace {

// A host that keeps its debug lines.
class RecordingHost : public runtimetest::VersionedHost {
public:
    void logMessage(const QString &message) const override
    {
        std::lock_guard lock(m_mutex);
        m_lines.append(message);
    }
    void logMessageFormat(const QString &format, const QVariantList &arguments) const override
    {
        // The lock is left to logMessage; taking it here as well would lock a non-recursive mutex
        // twice on one thread.
        logMessage(platform::formatString(format, arguments));
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // Mutable because the logging overrides are const but must still lock and append.
    mutable std::mutex m_mutex;
    mutable QStringList m_lines;
};

} // namespace

// Mended: a value thrown without a stack is logged as its text, with no placeholder for the stack.
TEST_F(KesJSRuntimeTimerTests, AFailureWithoutAStackLogsItsTextAlone)
{
    const auto host = std::make_shared<RecordingHost>();
    // Puts the recording host in place before the run, so that the failure is logged to it.
    makeContext(host);
    EXPECT_EQ(runBody(QStringLiteral("throw 'plain failure';"))->status(), KesExecutionStatusError);
    const QStringList lines = host->lines();
    // A whole line must equal the text, so a prefix or an appended stack would fail here.
    EXPECT_TRUE(lines.contains(QStringLiteral("plain failure"))) << lines.join('|').toStdString();
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("(null)"))) << line.toStdString();
}
