// Invocation bookkeeping under ThreadSanitizer: begins and ends from many threads race a terminating
// thread, and every invocation still completes exactly once, on the main thread. This executable holds
// only the invocation and the dispatch code it needs, with a hand-pumped main queue, so that no event
// loop of an uninstrumented library sits between the threads.

#include "Kes/runtime/KesRuntimeInvocation.h"

#include "Kes/runtime/InvocationRace.h"

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/fake/ManualMainThreadExecutor.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Completion {
    std::atomic<int> calls{0};
    std::atomic<int> offMain{0};
    std::atomic<int> status{-1};
};

TEST(KesRuntimeInvocationRace, CompletesExactlyOnceWhileBeginsEndsAndTerminationRace)
{
    kestest::Watchdog watchdog(std::chrono::seconds(240));
    auto mainQueue = std::make_shared<platform::ManualMainThreadExecutor>();
    platform::setMainThreadExecutor(mainQueue);

    constexpr int kInvocations = 64;
    constexpr int kWorkers = 4;
    constexpr int kRounds = 40;
    std::vector<Completion> completions(kInvocations);
    std::vector<KesRuntimeInvocationPtr> invocations;
    for (int index = 0; index < kInvocations; ++index) {
        Completion *completion = &completions[index];
        invocations.push_back(KesRuntimeInvocation::create([completion](const KesExecutionResultPtr &result) {
            if (!platform::isMainThread())
                ++completion->offMain;
            completion->status = int(result->status());
            ++completion->calls;
        }));
        invocations.back()->beginExternalWait(QStringLiteral("hold"));
    }

    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < kWorkers; ++worker) {
        threads.emplace_back([&, worker] {
            while (!go.load()) {
            }
            runtimetest::raceBeginsAndEnds(invocations, worker, kRounds);
            ++finished;
        });
    }
    threads.emplace_back([&] {
        while (!go.load()) {
        }
        for (int index = 0; index < kInvocations; index += 2)
            invocations[index]->terminate(KesExecutionResult::stopped(), QStringLiteral("stopped by user"));
        ++finished;
    });
    go = true;
    // The main thread runs what the others queue for it while they race; no held invocation may settle.
    while (finished.load() < int(threads.size())) {
        if (!mainQueue->runOnce())
            std::this_thread::yield();
    }
    for (std::thread &thread : threads)
        thread.join();
    mainQueue->drain();
    for (int index = 1; index < kInvocations; index += 2)
        EXPECT_EQ(completions[index].calls.load(), 0) << index;
    for (int index = 1; index < kInvocations; index += 2)
        invocations[index]->endExternalWait(QStringLiteral("hold"));

    ASSERT_TRUE(mainQueue->runUntil(
        [&] {
            for (const Completion &completion : completions) {
                if (completion.calls.load() == 0)
                    return false;
            }
            return true;
        },
        std::chrono::seconds(60)));
    mainQueue->drain();
    for (int index = 0; index < kInvocations; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(completions[index].calls.load(), 1);
        EXPECT_EQ(completions[index].offMain.load(), 0);
        EXPECT_EQ(completions[index].status.load(),
                  int(index % 2 == 0 ? KesExecutionStatusStopped : KesExecutionStatusSuccess));
    }
    platform::setMainThreadExecutor(nullptr);
}

} // namespace
