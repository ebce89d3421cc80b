/*
 * Runs real worker threads against DispatchQueue to check ordering, mutual exclusion through
 * target queues, suspension, retargeting, exception handling, the thread start hook and delayed
 * blocks. Blocks record what happened in locals captured by reference, so a test first waits for
 * them through a DispatchGroup, a sync() or a semaphore and only then reads the results.
 * ExclusionProbe counts overlapping blocks where a serial queue must prevent them. Labels, kinds
 * and QoS levels vary so that serial, concurrent and global queues go through the same checks.
 */
#include "Platform/dispatch/DispatchQueue.h"

#include "Platform/dispatch/BlockExceptionHandler.h"
#include "Platform/dispatch/ThreadStartHook.h"

#include "Platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// Names the kind in test output instead of its bytes.
static void PrintTo(DispatchQueue::Kind kind, std::ostream *out)
{
    *out << (kind == DispatchQueue::Kind::Serial ? "Serial" : "Concurrent");
}

namespace {

using test::ExclusionProbe;
using test::kDeadlockGuardS;

TEST(SerialQueueTest, KeepsEachProducersOrderAndRunsOneBlockAtATime)
{
    constexpr int kProducers = 8;
    constexpr int kBlocksPerProducer = 2000;
    auto queue = DispatchQueue::create("test.serial");
    ExclusionProbe probe;
    std::vector<std::pair<int, int>> ran; // only touched by the queue's blocks

    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        // The producer number is captured by value because the loop changes it while earlier
        // threads still run.
        producers.emplace_back([&, producer] {
            for (int index = 0; index < kBlocksPerProducer; ++index) {
                auto block = [&, producer, index] {
                    ExclusionProbe::Scope inside(probe);
                    ran.emplace_back(producer, index);
                };
                // Some blocks go through sync(), which must keep its place in the same order.
                if (index % 97 == 96) {
                    // Taken at index 96, 193 and so on, 20 times in each producer's 2000 blocks.
                    // The producer stops here until the block has run, which means its earlier
                    // async blocks must have run too.
                    queue->sync(block);
                } else {
                    queue->async(block);
                }
            }
        });
    }
    for (std::thread &producer : producers) {
        producer.join();
    }
    queue->sync([] {}); // everything queued before has run

    EXPECT_EQ(probe.violations(), 0);
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kProducers * kBlocksPerProducer));
    std::vector<int> expected(kProducers, 0);
    for (const auto &[producer, index] : ran) {
        // expected[producer] is the next index due from that producer. Producers may interleave
        // freely, but a lost, repeated or swapped block fails at the first position where it
        // shows.
        ASSERT_EQ(index, expected[producer]) << "producer " << producer;
        ++expected[producer];
    }
}

TEST(TargetQueueTest, ChildQueuesAreSerialisedWithTheirTarget)
{
    // This queue is serial, so whatever reaches it through a child, even the concurrent one, must
    // run one block at a time. One probe is therefore shared by all four queues.
    auto target = DispatchQueue::create("test.target");
    const std::vector<DispatchQueueRef> queues = {
        target,
        DispatchQueue::create("test.child.a", DispatchQueue::Kind::Serial, target),
        DispatchQueue::create("test.child.b", DispatchQueue::Kind::Serial, target),
        DispatchQueue::create("test.child.concurrent", DispatchQueue::Kind::Concurrent, target),
    };
    constexpr int kProducers = 4;
    constexpr int kBlocksPerProducer = 600;
    ExclusionProbe probe;
    std::atomic<int> ran{0};
    DispatchGroup group;

    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int index = 0; index < kBlocksPerProducer; ++index) {
                // Each producer starts at a different queue and moves on by one each time.
                // Producer 1 uses queues 1, 2, 3, 0 and so on, so different queues compete for the
                // target.
                const DispatchQueueRef &queue = queues[(producer + index) % queues.size()];
                auto block = [&] {
                    ExclusionProbe::Scope inside(probe);
                    ran.fetch_add(1);
                };
                // sync() takes the target chain on the calling thread: it must exclude the rest too.
                if (index % 5 == 4) {
                    // These blocks are not group members. They are done when sync() returns, so
                    // joining the producers covers them, while the group wait covers the async
                    // ones.
                    queue->sync(block);
                } else {
                    group.async(queue, block);
                }
            }
        });
    }
    for (std::thread &producer : producers) {
        producer.join();
    }

    ASSERT_TRUE(group.wait(kDeadlockGuardS));
    EXPECT_EQ(probe.violations(), 0);
    EXPECT_EQ(ran.load(), kProducers * kBlocksPerProducer);
}

// Each block waits until all of them have started, which only a queue running them at the same time
// (and a pool that grows for blocked workers) can satisfy.
TEST(ConcurrentQueueTest, RunsBlocksThatWaitOnEachOtherAtTheSameTime)
{
    const std::vector<DispatchQueueRef> queues = {
        DispatchQueue::global(QoS::Utility),
        DispatchQueue::create("test.concurrent", DispatchQueue::Kind::Concurrent),
    };
    for (const DispatchQueueRef &queue : queues) {
        SCOPED_TRACE(queue->label());
        constexpr int kBlocks = 24;
        DispatchSemaphore arrived;
        DispatchSemaphore gate;
        std::atomic<int> gateTimeouts{0};
        DispatchGroup group;
        for (int i = 0; i < kBlocks; ++i) {
            group.async(queue, [&] {
                arrived.signal();
                if (!gate.wait(kDeadlockGuardS)) {
                    gateTimeouts.fetch_add(1);
                }
            });
        }
        int started = 0;
        // A timeout ends the count early but not the test: the gate is still opened below, so
        // blocks that did start can finish before the locals they refer to are destroyed.
        while (started < kBlocks && arrived.wait(kDeadlockGuardS)) {
            ++started;
        }
        for (int i = 0; i < kBlocks; ++i) {
            // One unit for each block, since a wait uses up the unit it gets.
            gate.signal();
        }
        ASSERT_TRUE(group.wait(kDeadlockGuardS));
        EXPECT_EQ(started, kBlocks);
        EXPECT_EQ(gateTimeouts.load(), 0);
    }
}

// The queue under test targets a serial queue, so a sync() on that target shows whether the queue let
// anything through: a block it released would be queued on the target ahead of the sync().
class SuspendTest : public ::testing::TestWithParam<DispatchQueue::Kind> {
protected:
    // Must be declared before m_queue, because members are initialised in declaration order and
    // m_queue is created with this one as its target.
    DispatchQueueRef m_target = DispatchQueue::create("test.suspend.target");
    DispatchQueueRef m_queue = DispatchQueue::create("test.suspend", GetParam(), m_target);

    // Returns the flag after an empty sync() on the target has flushed the blocks queued there
    // earlier. A false result therefore means the block was held back, not merely that it was
    // slow, and no sleep is needed.
    bool ranThroughTarget(const std::atomic<bool> &flag)
    {
        m_target->sync([] {});
        return flag.load();
    }
};

TEST_P(SuspendTest, HoldsQueuedBlocksUntilBalancedResume)
{
    std::atomic<bool> ran{false};
    m_queue->resume(); // unbalanced: ignored, so the single suspend() below still holds
    m_queue->suspend();
    m_queue->suspend();
    m_queue->async([&] { ran = true; });
    EXPECT_FALSE(ranThroughTarget(ran));
    // Two suspends need two resumes. This one takes the depth from 2 to 1, so the block stays held
    // until the next brings it to 0.
    m_queue->resume();
    EXPECT_FALSE(ranThroughTarget(ran));
    m_queue->resume();
    EXPECT_TRUE(ranThroughTarget(ran));

    std::atomic<bool> ranAfterResume{false};
    // A second round shows that suspension works again after a full release and that no count is
    // left over from the first.
    m_queue->suspend();
    m_queue->async([&] { ranAfterResume = true; });
    EXPECT_FALSE(ranThroughTarget(ranAfterResume));
    m_queue->resume();
    EXPECT_TRUE(ranThroughTarget(ranAfterResume));
}

TEST_P(SuspendTest, LetsTheRunningBlockFinishButStartsNoOther)
{
    DispatchSemaphore started;
    DispatchSemaphore gate;
    DispatchSemaphore finished;
    std::atomic<bool> secondRan{false};
    m_queue->async([&] {
        started.signal();
        // Keeps this block running until the test has suspended the queue. The serial target
        // cannot start the second block meanwhile, even when m_queue is concurrent.
        gate.wait(kDeadlockGuardS);
        finished.signal();
    });
    m_queue->async([&] { secondRan = true; });

    // Without this wait, suspend() could come before the first block starts and hold back both
    // blocks, so finished would never be signalled.
    ASSERT_TRUE(started.wait(kDeadlockGuardS));
    m_queue->suspend();
    gate.signal();
    EXPECT_TRUE(finished.wait(kDeadlockGuardS));
    EXPECT_FALSE(ranThroughTarget(secondRan));
    m_queue->resume();
    EXPECT_TRUE(ranThroughTarget(secondRan));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SuspendTest,
                         ::testing::Values(DispatchQueue::Kind::Serial, DispatchQueue::Kind::Concurrent),
                         [](const auto &info) {
                             // GoogleTest appends this to the test name, as in
                             // Kinds/SuspendTest.HoldsQueuedBlocksUntilBalancedResume/Serial. Such
                             // a suffix may hold only letters, digits and underscores and must be
                             // unique within the suite.
                             return info.param == DispatchQueue::Kind::Serial ? "Serial" : "Concurrent";
                         });

TEST(SetTargetTest, RefusesCyclesAndRetargetsLaterBlocks)
{
    auto parent = DispatchQueue::create("test.parent");
    auto child = DispatchQueue::create("test.child", DispatchQueue::Kind::Serial, parent);
    const DispatchQueueRef defaultGlobal = DispatchQueue::global();

    // Child already targets parent, so accepting this would close the loop parent, child, parent.
    // The refusal must leave the old target in place, here the default global queue.
    parent->setTarget(child);
    EXPECT_EQ(parent->target(), defaultGlobal);
    child->setTarget(child);
    EXPECT_EQ(child->target(), parent);
    // The main queue has no target and must not gain one, which the null target below confirms.
    DispatchQueue::main()->setTarget(parent);
    EXPECT_EQ(DispatchQueue::main()->target(), nullptr);
    EXPECT_EQ(defaultGlobal->target(), nullptr);

    // Only the address serves as the key; the value is not read.
    static int key;
    int mark = 0;
    auto other = DispatchQueue::create("test.other");
    other->setSpecific(&key, &mark);
    child->setTarget(other);
    EXPECT_EQ(child->target(), other);
    void *seen = nullptr;
    // The mark was set on other, not on child, so finding it shows two things: the lookup
    // continues along the target chain, and a block queued after setTarget() runs under the new
    // target.
    child->sync([&] { seen = DispatchQueue::getSpecific(&key); });
    EXPECT_EQ(seen, &mark);
    // A null target means the default global queue, not a queue without a target.
    child->setTarget(nullptr);
    EXPECT_EQ(child->target(), defaultGlobal);
}

TEST(QueueExceptionTest, AThrowingBlockIsReportedAndTheQueueCarriesOn)
{
    const std::vector<DispatchQueueRef> queues = {
        DispatchQueue::create("test.throw.serial"),
        DispatchQueue::create("test.throw.concurrent", DispatchQueue::Kind::Concurrent),
        DispatchQueue::global(QoS::Background),
    };
    for (const DispatchQueueRef &queue : queues) {
        SCOPED_TRACE(queue->label());
        DispatchGroup group;
        std::atomic<int> ranAfter{0};
        group.async(queue, [] { throw std::runtime_error("expected by the test"); });
        // An int is not a std::exception, so this also covers code that catches only the standard
        // type.
        group.async(queue, [] { throw 42; });
        group.async(queue, [&] { ranAfter.fetch_add(1); });
        ASSERT_TRUE(group.wait(kDeadlockGuardS));
        // Getting here shows that the throwing blocks left the group as well, since the wait would
        // otherwise time out.
        EXPECT_EQ(ranAfter.load(), 1);

        // sync() hands the exception to its caller and leaves the queue usable.
        EXPECT_THROW(queue->sync([] { throw std::logic_error("to the caller"); }), std::logic_error);
        bool ranInSync = false;
        queue->sync([&] { ranInSync = true; });
        EXPECT_TRUE(ranInSync);
    }
}

TEST(QueueExceptionTest, AnInstalledHandlerReceivesWhatEscapesABlock)
{
    struct Seen {
        std::string what;
        std::string label;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    platform::setBlockExceptionHandler([&](std::exception_ptr error, const char *label) {
        std::string what = "not a standard exception";
        try {
            // An exception_ptr can only be inspected by throwing it again. For the thrown 7 the
            // catch-all below runs and the preset text stays.
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        // The two blocks run on different queues, so the handler may be called from two threads at
        // once.
        std::lock_guard lock(mutex);
        seen.push_back({what, label});
    });
    DispatchGroup group;
    group.async(DispatchQueue::create("test.handler.serial"),
                [] { throw std::runtime_error("from serial"); });
    group.async(DispatchQueue::global(QoS::Utility), [] { throw 7; });
    ASSERT_TRUE(group.wait(kDeadlockGuardS));
    // A group counts a throwing block as done while its exception is still on the way to the handler.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlockGuardS);
    // Ends at two entries or at the deadline. A timeout is not reported here but by the size check
    // further down. The lock is released before yielding, so the handler can add its entry.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (seen.size() >= 2)
                break;
        }
        std::this_thread::yield();
    }
    // sync() still hands its exception to the caller, not to the handler.
    EXPECT_THROW(DispatchQueue::create("test.handler.sync")->sync([] { throw std::logic_error("caller"); }),
                 std::logic_error);
    // Default handling applies from here, so the exception thrown next must not add a third entry.
    platform::setBlockExceptionHandler(nullptr);
    group.async(DispatchQueue::create("test.handler.after"),
                [] { throw std::runtime_error("default again"); });
    ASSERT_TRUE(group.wait(kDeadlockGuardS));

    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    // The reports can arrive in either order. Sorting by label puts global.utility before
    // test.handler.serial and gives the checks fixed positions.
    std::sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) { return a.label < b.label; });
    EXPECT_EQ(seen[0].label, "global.utility");
    EXPECT_EQ(seen[0].what, "not a standard exception");
    EXPECT_EQ(seen[1].label, "test.handler.serial");
    EXPECT_EQ(seen[1].what, "from serial");
}

TEST(ThreadStartHookTest, EveryNewWorkerRunsTheHookBeforeItsFirstBlock)
{
    // In a process of its own: workers that earlier tests of this one made would take the blocks without
    // ever starting, so the hook would have nothing to run for.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code: 0 for success, 2 when the group wait times
    // out, 3 when a block left no record and 4 when a block ran on a thread the hook had not seen.
    // std::_Exit ends it without running static destructors while workers are still alive.
    EXPECT_EXIT(
        {
            std::mutex mutex;
            std::vector<std::thread::id> hooked;
            std::vector<std::thread::id> ran;
            platform::setThreadStartHook([&] {
                // Several workers can start at once, so the hook takes the same lock as the
                // blocks.
                std::lock_guard lock(mutex);
                hooked.push_back(std::this_thread::get_id());
            });
            // Blocks that wait for each other need threads of their own.
            constexpr int kBlocks = 4;
            std::atomic<int> started{0};
            DispatchGroup group;
            for (int i = 0; i < kBlocks; ++i) {
                group.async(DispatchQueue::global(QoS::UserInteractive), [&] {
                    {
                        std::lock_guard lock(mutex);
                        ran.push_back(std::this_thread::get_id());
                    }
                    started.fetch_add(1);
                    // No block returns until all four have started, so each one occupies a thread
                    // and the pool cannot serve them all with one worker.
                    while (started.load() < kBlocks)
                        std::this_thread::yield();
                });
            }
            if (!group.wait(kDeadlockGuardS))
                std::_Exit(2);
            platform::setThreadStartHook(nullptr);
            std::lock_guard lock(mutex);
            if (ran.size() != std::size_t(kBlocks))
                std::_Exit(3);
            for (const std::thread::id &id : ran) {
                // The hook may have recorded more threads than ran blocks, so only the ids in ran
                // are looked up.
                if (std::find(hooked.begin(), hooked.end(), id) == hooked.end())
                    std::_Exit(4);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AsyncAfterTest, RunsInDeadlineOrderAndNeverEarly)
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    // Queued out of order on purpose, with one delay used twice. The expected run order by index
    // is 3, 1, 5, 4, 2, 0, 6.
    const std::vector<std::chrono::milliseconds> delays = {40ms, 10ms, 30ms, 0ms, 20ms, 10ms, 50ms};
    auto queue = DispatchQueue::create("test.after");
    DispatchGroup group;
    // Deadlines are taken from the moment each block was handed over, so a slow machine (sanitizers, a
    // loaded CI) cannot reorder the expectation.
    std::vector<Clock::time_point> deadlines(delays.size());
    std::vector<std::pair<std::size_t, Clock::time_point>> ran; // touched by the serial queue only
    for (std::size_t i = 0; i < delays.size(); ++i) {
        group.enter();
        // Taken before the call, so it cannot be later than a deadline the queue works out during
        // asyncAfter(). That keeps the check for early blocks valid.
        deadlines[i] = Clock::now() + delays[i];
        queue->asyncAfter(delays[i], [&, i] {
            ran.emplace_back(i, Clock::now());
            // Left only after the entry is stored, so the vector is complete once the group wait
            // returns.
            group.leave();
        });
    }
    ASSERT_TRUE(group.wait(kDeadlockGuardS));

    ASSERT_EQ(ran.size(), delays.size());
    for (std::size_t position = 0; position < ran.size(); ++position) {
        const auto &[index, when] = ran[position];
        EXPECT_GE(when, deadlines[index]) << "block " << index << " ran early";
        if (position > 0) {
            // Compares the deadlines of neighbouring entries. Equal ones are allowed, because two
            // blocks due at the same instant do not break the order.
            EXPECT_LE(deadlines[ran[position - 1].first], deadlines[index]) << "position " << position;
        }
    }
}

} // namespace
} // namespace platform
