/*
 * Pins down the contract of a one-shot cancellation token: handlers registered before the cancel
 * run in order on the thread that cancels, and one registered afterwards runs at once. The first
 * tests show this on a single thread, including handlers that call back into the token. The last
 * two race threads through a latch and count the runs per handler, where any count but one is an
 * error.
 */
#include "Kes/actions/core/KesCancellationToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(KesCancellationToken, HandlersRunOnceInRegistrationOrder)
{
    KesCancellationToken token;
    std::vector<int> calls;
    // The index is captured by value so that each handler records its own number; by reference,
    // all would read a variable that is gone when the cancel comes.
    for (int i = 0; i < 4; ++i)
        token.onCancel([&calls, i] { calls.push_back(i); });
    token.onCancel({}); // ignored, must not be called
    EXPECT_FALSE(token.isCancelled());
    EXPECT_TRUE(calls.empty());

    token.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3}));
}

TEST(KesCancellationToken, HandlerAddedAfterCancelRunsAtOnceExactlyOnce)
{
    KesCancellationToken token;
    token.cancel();
    int runs = 0;
    token.onCancel([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    token.cancel();
    EXPECT_EQ(runs, 1);
}

TEST(KesCancellationToken, HandlersMayCancelAgainAndRegisterMore)
{
    KesCancellationToken token;
    std::vector<char> calls;
    token.onCancel([&] {
        calls.push_back('a');
        // The nested cancel must return without waiting for the outer one, which is still running
        // this handler on the same thread.
        token.cancel(); // the handlers were taken out already: nothing more runs
        // The token already counts as cancelled here, so this handler runs inside the call, after
        // 'a' and before the waiting 'b': the order is a, n, b.
        token.onCancel([&] { calls.push_back('n'); });
    });
    token.onCancel([&] { calls.push_back('b'); });
    token.cancel();
    EXPECT_EQ(calls, (std::vector<char>{'a', 'n', 'b'}));
}

TEST(KesCancellationToken, HandlersRunOnTheCancellingThread)
{
    KesCancellationToken token;
    std::thread::id ranOn;
    token.onCancel([&] { ranOn = std::this_thread::get_id(); });
    std::thread canceller([&] { token.cancel(); });
    // The id has to be read before the join, since a joined std::thread reports the empty id.
    const std::thread::id cancellerId = canceller.get_id();
    canceller.join();
    EXPECT_EQ(ranOn, cancellerId);
}

TEST(KesCancellationToken, RacingCancelsRunEachHandlerExactlyOnce)
{
    constexpr int kThreads = 8;
    constexpr int kHandlers = 64;
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        KesCancellationToken token;
        // Atomics cannot be moved, so the vector gets its full size up front; the counters start
        // at zero.
        std::vector<std::atomic<int>> runs(kHandlers);
        for (int i = 0; i < kHandlers; ++i)
            token.onCancel([&runs, i] { runs[i].fetch_add(1); });
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                // Holds each thread until all eight have arrived, so that the cancels overlap as
                // closely as possible.
                start.arrive_and_wait();
                token.cancel();
            });
        for (std::thread &thread : threads)
            thread.join();
        for (int i = 0; i < kHandlers; ++i)
            ASSERT_EQ(runs[i].load(), 1) << "handler " << i;
    }
}

// A handler registered while another thread cancels either runs in that cancel or at once, never twice
// and never not at all.
TEST(KesCancellationToken, HandlersRegisteredDuringCancelAreNeitherLostNorRepeated)
{
    constexpr int kRegistrars = 4;
    constexpr int kPerRegistrar = 200;
    KesCancellationToken token;
    std::vector<std::atomic<int>> runs(kRegistrars * kPerRegistrar);
    // One place more than the registrars, for the thread that cancels.
    std::latch start(kRegistrars + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kRegistrars; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kPerRegistrar; ++i) {
                // Gives each registration a counter of its own: thread 2 with i = 5 uses slot 2 *
                // 200 + 5 = 405.
                const int slot = t * kPerRegistrar + i;
                token.onCancel([&runs, slot] { runs[slot].fetch_add(1); });
            }
        });
    threads.emplace_back([&] {
        start.arrive_and_wait();
        token.cancel();
    });
    for (std::thread &thread : threads)
        thread.join();
    // The joins come first, so any handler run by a registrar or by the canceller has finished
    // before the counters are read.
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << "handler " << i;
}

} // namespace
