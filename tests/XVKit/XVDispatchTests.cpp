/*
 * Checks on which thread, in which order and after what delay blocks handed to the dispatch
 * helpers run, and when a synchronous warp to the main thread is logged as forbidden. The test
 * body is the main thread, so blocks queued for it run only while the test pumps. Work on other
 * queues reports back through atomics, and a recording system log captures the lines written
 * meanwhile.
 */
#include "XVKit/XVDispatch.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString kForbiddenLine = QStringLiteral("XVWarpToMainSync called from a queue marked forbidden");

platform::DispatchQueueRef makeMarkedQueue(const char *label)
{
    // Static, so that the address given to the queue stays valid after this function returns. The
    // tests only ask whether a pointer is there, not what it points to.
    static int markValue = 1;
    auto queue = platform::DispatchQueue::create(label);
    queue->setSpecific(XVWarpToMainSyncForbiddenKey, &markValue);
    return queue;
}

TEST(XVDispatch, WarpToMainSyncInsideMainThreadSyncOntoMarkedQueueRunsInlineWithoutLog)
{
    platform::ScopedRecordingSystemLog log;
    auto queue = makeMarkedQueue("test.marked.inline");
    const auto mainThread = std::this_thread::get_id();
    bool ran = false;
    bool sawMark = false;
    // sync() called from the main thread runs the block on that same thread. The block is
    // therefore on a marked queue and on the main thread at once, and the warp has nothing to wait
    // for.
    queue->sync([&] {
        sawMark = platform::DispatchQueue::getSpecific(XVWarpToMainSyncForbiddenKey) != nullptr;
        XVWarpToMainSync([&] { ran = std::this_thread::get_id() == mainThread; });
    });
    EXPECT_TRUE(sawMark);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(XVDispatch, WarpToMainSyncFromMarkedQueueLogsOncePerCallAndRunsBeforeReturning)
{
    platform::ScopedRecordingSystemLog log;
    auto queue = makeMarkedQueue("test.marked.bg");
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> ranOnMain{0};
    std::atomic<int> seenAfterReturn{0};
    std::atomic<bool> done{false};
    queue->async([&] {
        for (int i = 0; i < 2; ++i) {
            XVWarpToMainSync([&] {
                if (std::this_thread::get_id() == mainThread)
                    ++ranOnMain;
            });
            // Read right after the warp returns: had it only queued the block, the count could
            // still lag behind. The second round must leave 2 here.
            seenAfterReturn = ranOnMain.load();
        }
        done = true;
    });
    // The queue waits for the main thread inside each warp, so this thread has to keep pumping;
    // simply blocking until done would leave both waiting.
    ASSERT_TRUE(kestest::pumpUntil([&] { return done.load(); }));
    EXPECT_EQ(ranOnMain.load(), 2);
    EXPECT_EQ(seenAfterReturn.load(), 2);
    EXPECT_EQ(log.lines(), QStringList({kForbiddenLine, kForbiddenLine}));
}

TEST(XVDispatch, WarpToMainSyncFromChildOfMarkedQueueLogs)
{
    platform::ScopedRecordingSystemLog log;
    auto marked = makeMarkedQueue("test.marked.parent");
    // The child gets no mark of its own, only the marked queue as its target, so the mark has to
    // be found through the parent.
    auto child =
        platform::DispatchQueue::create("test.marked.child", platform::DispatchQueue::Kind::Serial, marked);
    std::atomic<bool> done{false};
    child->async([&] {
        XVWarpToMainSync([] {});
        done = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done.load(); }));
    EXPECT_EQ(log.lines(), QStringList{kForbiddenLine});
}

TEST(XVDispatch, WarpToMainSyncFromUnmarkedQueueDoesNotLog)
{
    platform::ScopedRecordingSystemLog log;
    auto queue = platform::DispatchQueue::create("test.unmarked");
    std::atomic<bool> done{false};
    queue->async([&] {
        XVWarpToMainSync([] {});
        done = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(XVDispatch, MainAsyncOnMainThreadReturnsBeforeTheBlockRuns)
{
    bool ran = false;
    XVDispatchMainAsync([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(kestest::pumpUntil([&] { return ran; }));
}

TEST(XVDispatch, WarpToMainOnMainThreadRunsInlineAheadOfQueuedBlocks)
{
    QStringList order;
    XVDispatchMainAsync([&] { order << "queued"; });
    XVWarpToMain([&] { order << "inline"; });
    EXPECT_EQ(order, QStringList{"inline"});
    EXPECT_TRUE(kestest::pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({"inline", "queued"}));
}

TEST(XVDispatch, WarpToMainKeepsTheOrderOfOneBackgroundThread)
{
    // Needs no lock, because the blocks append on the main thread and the test reads there too.
    std::vector<int> seen;
    std::thread producer([&] {
        for (int i = 0; i < 200; ++i)
            XVWarpToMain([&seen, i] { seen.push_back(i); });
    });
    // Joining before pumping works because the warp does not wait for its blocks: all 200 are
    // queued by the time the first one runs.
    producer.join();
    ASSERT_TRUE(kestest::pumpUntil([&] { return seen.size() == 200; }));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(XVDispatch, DelayTruncatesTowardZeroToWholeNanoseconds)
{
    struct Case {
        double seconds;
        std::int64_t ns;
    };
    // 1.5 ns becomes 1 and -1.5 ns becomes -1, so the fraction is dropped rather than rounded
    // down. 1e30 seconds does not fit into 64 bits and stops at the largest value.
    const Case cases[] = {{0.0000000015, 1},   {0.0000000009, 0},
                          {1.25, 1250000000},  {0.0, 0},
                          {-0.0000000015, -1}, {1e30, std::numeric_limits<std::int64_t>::max()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(XVDispatchDelayNanoseconds(c.seconds), c.ns);
    }
    // Converting NaN to an integer is undefined in C++, so it needs its own answer, which is no
    // delay.
    EXPECT_EQ(XVDispatchDelayNanoseconds(std::nan("")), 0);
}

TEST(XVDispatch, MainAfterWithNoDelayRunsOnALaterTurn)
{
    bool ran = false;
    // A negative delay counts as none, yet the block still goes through the queue instead of
    // running inside the call.
    XVDispatchMainAfter([&] { ran = true; }, -1.0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(kestest::pumpUntil([&] { return ran; }));
}

TEST(XVDispatch, BackgroundRunsOffTheMainThread)
{
    std::atomic<bool> offMain{false};
    std::atomic<bool> done{false};
    const auto mainThread = std::this_thread::get_id();
    XVDispatchBackground([&] {
        offMain = std::this_thread::get_id() != mainThread;
        // Set last, so that offMain already has its value once the pump sees done.
        done = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done.load(); }));
    EXPECT_TRUE(offMain.load());
}

} // namespace
