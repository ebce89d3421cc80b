/*
 * Checks that an invocation stays open while functions, timers or outside waits are outstanding,
 * and then reports one result through its completion block on the main thread. Work is entered
 * with a begin call and left with the matching end call; the invocation completes when the last of
 * it is gone, or at once when terminated. The tests pump the main loop before looking at what the
 * block received. The last test runs begins, ends and terminations on several threads to show that
 * the block still runs once.
 */
#include "Kes/runtime/KesRuntimeInvocation.h"

#include "Platform/dispatch/MainThreadExecutor.h"
#include "InvocationRace.h"
#include "RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records what a completion block receives. The block captures this object's address, so it must
// stay in place until the invocation has completed.
struct Completions {
    std::atomic<int> calls{0};
    std::atomic<int> offMain{0};
    KesExecutionResultPtr last;

    KesRuntimeInvocation::Completion block()
    {
        return [this](const KesExecutionResultPtr &result) {
            if (!platform::isMainThread())
                ++offMain;
            // The result is stored before the count goes up, so a test that has seen the count
            // change can read it.
            last = result;
            ++calls;
        };
    }
};

} // namespace

TEST(KesRuntimeInvocationTests, SettlesOnlyWhenNothingIsOutstanding)
{
    runtimetest::Watchdog watchdog;
    Completions completions;
    auto invocation = KesRuntimeInvocation::create(completions.block());
    invocation->setLabel(QStringLiteral("action:greet"));
    EXPECT_EQ(invocation->logTag(), QStringLiteral("inv#%1 action:greet").arg(invocation->invocationId()));

    invocation->beginFunction(1, QStringLiteral("greet"));
    invocation->beginTimer(7, QStringLiteral("timer"));
    invocation->beginExternalWait(QStringLiteral("paste"));
    // Just functions are counted here: the open timer and outside wait do not add to the 1.
    EXPECT_EQ(KesRuntimeInvocation::allFunctionWaitingCount(), 1u);
    invocation->recordRootResult(KesExecutionResult::successWithText(QStringLiteral("root")));
    // The first root result wins; the completion below carries "root", not "later".
    invocation->recordRootResult(KesExecutionResult::successWithText(QStringLiteral("later")));
    invocation->endFunction(1, QStringLiteral("greet"));
    // Asking to settle has no effect yet, because timer 7 and the outside wait are still open.
    invocation->settleIfIdle(QStringLiteral("success for greet"));
    invocation->endTimer(99, QStringLiteral("unknown")); // never begun: ignored
    invocation->endTimer(7, QStringLiteral("timer"));
    EXPECT_FALSE(invocation->isCompleted()); // the outside wait is still open
    // Closing the last open item completes the invocation without another settleIfIdle().
    invocation->endExternalWait(QStringLiteral("paste"));
    EXPECT_TRUE(invocation->isCompleted());
    EXPECT_FALSE(invocation->isTerminated());

    ASSERT_TRUE(kestest::pumpUntil([&] { return completions.calls.load() == 1; }));
    EXPECT_EQ(completions.last->text(), QStringLiteral("root"));
    EXPECT_EQ(completions.offMain.load(), 0);

    // Completion is final: more work neither completes nor terminates it again.
    invocation->beginFunction(2, QStringLiteral("late"));
    invocation->endFunction(2, QStringLiteral("late"));
    invocation->settleIfIdle(QStringLiteral("again"));
    invocation->terminate(KesExecutionResult::stopped(), QStringLiteral("stop"));
    EXPECT_FALSE(invocation->isTerminated());
    // The condition is never true, so this just runs the loop for a while and gives a wrongly
    // queued second completion the chance to arrive.
    kestest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(completions.calls.load(), 1);
}

TEST(KesRuntimeInvocationTests, UnbalancedExternalWaitDoesNotSettleAndTerminationRefusesEntries)
{
    runtimetest::Watchdog watchdog;
    Completions completions;
    auto invocation = KesRuntimeInvocation::create(completions.block());
    invocation->beginFunction(1, QString());
    // An end without a begin must not be counted. If it took the count to -1, the begin that
    // follows would bring it back to 0 and the invocation would settle with a wait still open.
    invocation->endExternalWait(QStringLiteral("never begun"));
    invocation->beginExternalWait(QStringLiteral("wait"));
    invocation->endFunction(1, QString());
    invocation->settleIfIdle(QStringLiteral("function done"));
    EXPECT_FALSE(invocation->isCompleted());

    invocation->recordError(KesExecutionResult::generalFailureWithReason(QStringLiteral("first")));
    invocation->recordError(KesExecutionResult::generalFailureWithReason(QStringLiteral("second")));
    // The first recorded error is the one reported, so the block receives "first".
    invocation->terminate(invocation->reportableResult(), QStringLiteral("error"));
    EXPECT_TRUE(invocation->isTerminated());
    EXPECT_FALSE(invocation->async());
    invocation->beginTimer(3, QStringLiteral("after"));
    invocation->beginExternalWait(QStringLiteral("after"));
    // Work begun after termination is not entered; otherwise the finished invocation would look
    // busy again.
    EXPECT_FALSE(invocation->async());
    ASSERT_TRUE(kestest::pumpUntil([&] { return completions.calls.load() == 1; }));
    EXPECT_EQ(completions.last->failureReason(), QStringLiteral("first"));
}

// Begins and ends from many threads race a terminating thread: each invocation completes exactly once,
// on the main thread, and leaves the live table.
TEST(KesRuntimeInvocationTests, CompletesExactlyOnceUnderConcurrentBeginsEndsAndTermination)
{
    runtimetest::Watchdog watchdog(std::chrono::seconds(120));
    constexpr int kInvocations = 200;
    constexpr int kWorkers = 6;
    constexpr int kRoundsPerWorker = 50;
    // The count covers the whole process, so the test compares with its starting value and does
    // not expect zero.
    const unsigned liveBefore = KesRuntimeInvocation::liveInvocationCount();

    // Sized once, up front: the blocks keep pointers to the elements, and their atomics could not
    // be moved if the vector grew.
    std::vector<Completions> completions(kInvocations);
    std::vector<KesRuntimeInvocationPtr> invocations;
    for (int index = 0; index < kInvocations; ++index) {
        invocations.push_back(KesRuntimeInvocation::create(completions[index].block()));
        // Held open until the workers are done, so settling can only come from the last end.
        invocations.back()->beginExternalWait(QStringLiteral("hold"));
    }

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < kWorkers; ++worker) {
        threads.emplace_back([&, worker] {
            // The threads spin until the flag is set, so that they start close together and
            // overlap as much as possible.
            while (!go.load()) {
            }
            runtimetest::raceBeginsAndEnds(invocations, worker, kRoundsPerWorker);
        });
    }
    threads.emplace_back([&] {
        while (!go.load()) {
        }
        // Every other invocation is terminated while the workers run; the rest settle afterwards.
        for (int index = 0; index < kInvocations; index += 2)
            invocations[index]->terminate(KesExecutionResult::stopped(), QStringLiteral("stopped by user"));
    });
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    // Released after all threads have joined. The odd invocations were not terminated, so this is
    // where they become free to settle.
    for (int index = 1; index < kInvocations; index += 2)
        invocations[index]->endExternalWait(QStringLiteral("hold"));

    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            // Waits for at least one call each. The extra pumping afterwards lets any second call
            // arrive before the exact count is checked.
            for (const Completions &c : completions) {
                if (c.calls.load() == 0)
                    return false;
            }
            return true;
        },
        60000));
    kestest::pumpUntil([] { return false; }, 50);
    for (int index = 0; index < kInvocations; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(completions[index].calls.load(), 1);
        EXPECT_EQ(completions[index].offMain.load(), 0);
        EXPECT_EQ(completions[index].last->status(),
                  index % 2 == 0 ? KesExecutionStatusStopped : KesExecutionStatusSuccess);
        EXPECT_FALSE(invocations[index]->async());
    }
    // The vector still holds every invocation here, so they must leave the live table on
    // completion and not when destroyed.
    EXPECT_EQ(KesRuntimeInvocation::liveInvocationCount(), liveBefore);
}
