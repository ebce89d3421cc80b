/*
 * Checks the two serial queues that scripts run on: how code can tell which one it is on, which
 * synchronous calls between them are allowed, and how the runtime queue is paused. Blocks write
 * their findings into locals of the test and then set an atomic, and the main thread pumps its
 * event loop until it sees that atomic. A recorder collects reported inconsistencies, so a
 * forbidden wait shows up as a message and not as a hang.
 */
#include "Kes/runtime/KesJSQueues.h"

#include "RuntimeTestSupport.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "XVKit/XVDispatch.h"

#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using runtimetest::RecordedInconsistencies;
using runtimetest::Watchdog;

// What a piece of code can learn about the queue it runs on; all false means it is on neither.
struct QueueMarks {
    bool runtime = false;
    bool internal = false;
    bool forbidsMainSync = false;
};

// Has to be called inside the block in question, as the answer depends on the running thread and
// queue. For the last mark the presence of a value counts, not what it is.
QueueMarks marksHere()
{
    return {KesIsOnJSQueue(), KesIsOnInternalJSQueue(),
            platform::DispatchQueue::getSpecific(XVWarpToMainSyncForbiddenKey) != nullptr};
}

TEST(KesJSQueues, QueuesAreLabelledAndMarked)
{
    Watchdog watchdog;
    EXPECT_EQ(KesJSQueues::jsQueue()->label(), "com.harrowind.kestrix.js-runtime");
    EXPECT_EQ(KesJSQueues::internalQueue()->label(), "com.harrowind.kestrix.js-internal");
    EXPECT_EQ(KesJSQueues::jsQueue()->kind(), platform::DispatchQueue::Kind::Serial);

    const QueueMarks onMain = marksHere();
    EXPECT_FALSE(onMain.runtime || onMain.internal || onMain.forbidsMainSync);

    // The marks are plain structs. Each is written before its increment and read after the count
    // has reached 2, so no lock is needed.
    std::atomic<int> done{0};
    QueueMarks onRuntime;
    QueueMarks onInternal;
    KesJSQueues::jsQueue()->async([&] {
        onRuntime = marksHere();
        ++done;
    });
    KesJSQueues::internalQueue()->async([&] {
        onInternal = marksHere();
        ++done;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done == 2; }));
    EXPECT_TRUE(onRuntime.runtime && !onRuntime.internal && onRuntime.forbidsMainSync);
    EXPECT_TRUE(!onInternal.runtime && onInternal.internal && onInternal.forbidsMainSync);
}

TEST(KesJSQueues, SyncCallsAreReentrantFromEveryStart)
{
    Watchdog watchdog;
    RecordedInconsistencies reports;
    // Nested synchronous calls onto the same queue, started from the main thread, from a thread outside
    // any queue, and from a block the queue itself runs.
    const auto nested = [] {
        QStringList trail;
        trail += KesJSQueues::runSyncOnJSQueue([] {
            const bool outer = KesIsOnJSQueue();
            // The flag of the outer block is carried inward, so one string proves that both levels
            // ran on the queue: "js:11" is outer 1 and inner 1.
            return KesJSQueues::runSyncOnJSQueue(
                [outer] { return QStringLiteral("js:%1%2").arg(outer).arg(KesIsOnJSQueue()); });
        });
        trail += KesJSQueues::runSyncOnInternalJSQueue([] {
            return KesJSQueues::runSyncOnInternalJSQueue(
                [] { return QStringLiteral("internal:%1").arg(KesIsOnInternalJSQueue()); });
        });
        return trail;
    };
    const QStringList expected{QStringLiteral("js:11"), QStringLiteral("internal:1")};

    EXPECT_EQ(nested(), expected);

    QStringList fromThread;
    std::thread([&] { fromThread = nested(); }).join();
    EXPECT_EQ(fromThread, expected);

    std::atomic<bool> done{false};
    QStringList fromQueue;
    // Starting on the runtime queue, the first call is already nested, and the second waits for
    // the internal queue, which is the allowed direction.
    KesJSQueues::jsQueue()->async([&] {
        fromQueue = nested();
        done = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done.load(); }));
    EXPECT_EQ(fromQueue, expected);

    KesJSQueues::runSyncOnJSQueue([] {}); // a block without a result
    // Looked at once, after all three starts, so a report from any of them fails the test.
    EXPECT_TRUE(reports.messages().isEmpty());
}

// One fixed direction of waiting keeps the two queues from waiting for each other. The wrong
// direction still gives its result, 7, but leaves exactly one report.
TEST(KesJSQueues, RuntimeQueueMayWaitForTheInternalQueueButNotTheReverse)
{
    Watchdog watchdog;
    RecordedInconsistencies reports;
    const bool internalFromRuntime = KesJSQueues::runSyncOnJSQueue(
        [] { return KesJSQueues::runSyncOnInternalJSQueue([] { return KesIsOnInternalJSQueue(); }); });
    EXPECT_TRUE(internalFromRuntime);
    EXPECT_TRUE(reports.messages().isEmpty());

    // Reported, and still no deadlock.
    const int answer =
        KesJSQueues::runSyncOnInternalJSQueue([] { return KesJSQueues::runSyncOnJSQueue([] { return 7; }); });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(reports.messages(),
              QStringList{QStringLiteral("The internal JS queue waits for the JS runtime queue")});
}

// Suspending doesn't cut off the running block; it holds back the blocks queued after it.
TEST(KesJSQueues, SuspendedFunctionsWaitForResumeWhileTheSuspendingBlockRunsToItsEnd)
{
    Watchdog watchdog;
    std::atomic<bool> resumed{false};
    std::atomic<bool> suspenderFinished{false};
    std::atomic<bool> laterRan{false};
    bool laterSawResume = false;
    bool laterSawSuspenderEnd = false;

    KesJSQueues::jsQueue()->async([&] {
        KesJSQueues::suspendFunctions();
        // Queued from inside the suspending block, so it is certain to come after the suspension.
        // It notes what it sees when it starts, which shows the order afterwards.
        KesJSQueues::jsQueue()->async([&] {
            laterSawResume = resumed.load();
            laterSawSuspenderEnd = suspenderFinished.load();
            laterRan = true;
        });
        suspenderFinished = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return suspenderFinished.load(); }));
    EXPECT_FALSE(laterRan.load());
    // Set before the queue is resumed: had the later block started too early, it would have read
    // false here.
    resumed = true;
    KesJSQueues::resumeFunctions();
    ASSERT_TRUE(kestest::pumpUntil([&] { return laterRan.load(); }));
    EXPECT_TRUE(laterSawResume);
    EXPECT_TRUE(laterSawSuspenderEnd);
}

} // namespace
