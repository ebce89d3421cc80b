#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/fake/ManualMainThreadExecutor.h"

#include "Platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using test::kDeadlockGuardS;

int g_key;

// The test's thread is the main thread: it owns the fake executor and pumps it.
class MainQueueTest : public ::testing::Test {
protected:
    void SetUp() override { setMainThreadExecutor(m_executor); }
    void TearDown() override
    {
        m_executor->drain();
        setMainThreadExecutor(nullptr);
    }

    bool pumpUntil(const std::atomic<bool> &flag)
    {
        return m_executor->runUntil([&] { return flag.load(); }, kDeadlockGuardS);
    }

    std::shared_ptr<ManualMainThreadExecutor> m_executor = std::make_shared<ManualMainThreadExecutor>();
};

TEST_F(MainQueueTest, RunsBlocksOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::vector<bool> onMain;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 5; ++i) {
            DispatchQueue::main()->async([&, i] {
                order.push_back(i);
                onMain.push_back(isMainThread() && DispatchQueue::main()->isCurrent());
            });
        }
        DispatchQueue::main()->async([&] { done = true; });
    });
    EXPECT_TRUE(pumpUntil(done));
    producer.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onMain, std::vector<bool>(5, true));
}

TEST_F(MainQueueTest, IsMainThreadFollowsTheInstalledExecutor)
{
    EXPECT_TRUE(isMainThread());
    bool onOtherThread = true;
    std::thread([&] { onOtherThread = isMainThread(); }).join();
    EXPECT_FALSE(onOtherThread);
    setMainThreadExecutor(nullptr);
    EXPECT_FALSE(isMainThread());
    EXPECT_EQ(mainThreadExecutor(), nullptr);
}

TEST_F(MainQueueTest, BlocksQueuedWithoutAnExecutorRunOnceOneIsInstalled)
{
    setMainThreadExecutor(nullptr);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        DispatchQueue::main()->async([&, i] { order.push_back(i); });
    }
    EXPECT_EQ(m_executor->drain(), 0u);
    EXPECT_TRUE(order.empty());

    setMainThreadExecutor(m_executor);
    m_executor->drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(MainQueueTest, SyncFromAnotherThreadRunsOnTheMainThread)
{
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    bool mainCurrent = false;
    std::thread worker([&] {
        DispatchQueue::main()->sync([&] {
            ranOn = std::this_thread::get_id();
            mainCurrent = DispatchQueue::main()->isCurrent();
        });
        done = true;
    });
    EXPECT_TRUE(pumpUntil(done));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(mainCurrent);
}

TEST_F(MainQueueTest, SyncFromTheMainThreadRunsInline)
{
    bool ran = false;
    DispatchQueue::main()->sync([&] { ran = DispatchQueue::main()->isCurrent(); });
    EXPECT_TRUE(ran);
    EXPECT_EQ(m_executor->pendingCount(), 0u);
}

// From the main thread, sync() onto a serial queue runs the block right here, with the queue's mark
// visible, whether the queue is idle or another thread is running one of its blocks.
TEST_F(MainQueueTest, SyncOntoASerialQueueFromTheMainThreadRunsOnTheMainThread)
{
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy queue" : "idle queue");
        auto queue = DispatchQueue::create("test.from-main");
        int mark = 0;
        queue->setSpecific(&g_key, &mark);
        DispatchSemaphore gate;
        std::thread releaser;
        if (busy) {
            DispatchSemaphore started;
            queue->async([started, gate] {
                started.signal();
                gate.wait(kDeadlockGuardS);
            });
            ASSERT_TRUE(started.wait(kDeadlockGuardS));
            releaser = std::thread([&] {
                std::this_thread::sleep_for(20ms); // let the main thread queue up first
                gate.signal();
            });
        }
        std::thread::id ranOn;
        void *seen = nullptr;
        queue->sync([&] {
            ranOn = std::this_thread::get_id();
            seen = DispatchQueue::getSpecific(&g_key);
        });
        if (releaser.joinable()) {
            releaser.join();
        }
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_EQ(seen, &mark);
    }
}

// A queue that targets the main queue runs its blocks on the main thread; sync() onto it from the main
// thread needs no turn of the loop, from another thread it waits for one.
TEST_F(MainQueueTest, QueueTargetingTheMainQueueIsSerialisedWithIt)
{
    auto queue = DispatchQueue::create("test.on-main", DispatchQueue::Kind::Serial, DispatchQueue::main());
    std::atomic<bool> done{false};
    bool asyncOnMain = false;
    queue->async([&] {
        asyncOnMain = isMainThread() && DispatchQueue::main()->isCurrent();
        done = true;
    });
    EXPECT_TRUE(pumpUntil(done));
    EXPECT_TRUE(asyncOnMain);

    bool syncRan = false;
    queue->sync([&] { syncRan = DispatchQueue::main()->isCurrent(); });
    EXPECT_TRUE(syncRan);

    std::atomic<bool> workerDone{false};
    bool workerSawMain = false;
    std::thread worker([&] {
        queue->sync([&] { workerSawMain = DispatchQueue::main()->isCurrent() && queue->isCurrent(); });
        workerDone = true;
    });
    EXPECT_TRUE(pumpUntil(workerDone));
    worker.join();
    EXPECT_TRUE(workerSawMain);
}

TEST_F(MainQueueTest, AsyncAfterReachesTheMainThreadNotEarly)
{
    std::atomic<bool> done{false};
    std::chrono::steady_clock::duration elapsed{};
    bool onMain = false;
    const auto start = std::chrono::steady_clock::now();
    DispatchQueue::main()->asyncAfter(20ms, [&] {
        elapsed = std::chrono::steady_clock::now() - start;
        onMain = isMainThread();
        done = true;
    });
    EXPECT_TRUE(pumpUntil(done));
    EXPECT_TRUE(onMain);
    EXPECT_GE(elapsed, 20ms);
}

} // namespace
} // namespace platform
