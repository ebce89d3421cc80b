/*
 * Checks the counting rules of DispatchSemaphore and DispatchGroup, first on one thread with small
 * counts, then with many threads at once. Copies are expected to share the original's count, so a
 * test may signal or leave through one object and wait on the other. In the threaded tests each
 * wait is bounded by kDeadlockGuardS or expected to fail at once, so a lost wakeup becomes a
 * failed check instead of a hang.
 */
#include "Platform/dispatch/DispatchQueue.h"

#include "Platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using test::kDeadlockGuardS;

TEST(DispatchSemaphoreTest, CountsUnitsAndTimesOutWithoutOne)
{
    DispatchSemaphore semaphore(2);
    const DispatchSemaphore copy = semaphore;
    // The two units are taken through different handles, leaving 0 for both, so the next two waits
    // must time out.
    EXPECT_TRUE(semaphore.wait());
    EXPECT_TRUE(copy.wait(0ns));
    EXPECT_FALSE(semaphore.wait(10ms));
    EXPECT_FALSE(copy.wait(0ns));

    EXPECT_FALSE(copy.signal()) << "nobody was waiting";
    EXPECT_TRUE(semaphore.wait(0ns));
    EXPECT_FALSE(semaphore.wait(0ns));

    // A negative start needs that many extra signals before a wait succeeds.
    DispatchSemaphore owed(-1);
    // From -1 this signal only brings the count to 0. The second one makes it 1, which the last
    // wait takes.
    owed.signal();
    EXPECT_FALSE(owed.wait(0ns));
    owed.signal();
    EXPECT_TRUE(owed.wait(0ns));
}

TEST(DispatchSemaphoreTest, EverySignalReleasesExactlyOneWait)
{
    constexpr int kSignallers = 8;
    constexpr int kSignalsEach = 500;
    DispatchSemaphore semaphore;
    std::atomic<int> acquired{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            // Each of the 4 waiters takes 8 * 500 / 4 = 1000 units, 4000 in all, exactly what the
            // signallers give. The division must stay exact, or units would be left over for the
            // final wait.
            for (int j = 0; j < kSignallers * kSignalsEach / 4; ++j) {
                if (semaphore.wait(kDeadlockGuardS)) {
                    acquired.fetch_add(1);
                }
            }
        });
    }
    std::vector<std::thread> signallers;
    for (int i = 0; i < kSignallers; ++i) {
        signallers.emplace_back([&] {
            for (int j = 0; j < kSignalsEach; ++j) {
                semaphore.signal();
            }
        });
    }
    for (std::thread &thread : signallers) {
        thread.join();
    }
    for (std::thread &thread : waiters) {
        thread.join();
    }
    EXPECT_EQ(acquired.load(), kSignallers * kSignalsEach);
    EXPECT_FALSE(semaphore.wait(0ns));
}

TEST(DispatchGroupTest, WaitsForManyMembersAndRunsEachNotificationOnce)
{
    const std::vector<DispatchQueueRef> queues = {
        DispatchQueue::create("test.group.serial"),
        DispatchQueue::create("test.group.concurrent", DispatchQueue::Kind::Concurrent),
        DispatchQueue::global(QoS::UserInitiated),
    };
    constexpr int kBlocks = 300;
    constexpr int kManualMembers = 4;
    DispatchGroup group;
    std::atomic<int> finished{0};
    std::atomic<int> notified{0};
    std::atomic<int> finishedWhenNotified{-1};
    DispatchSemaphore notificationsRan;

    // Manual members keep the group busy until every block is queued.
    for (int i = 0; i < kManualMembers; ++i) {
        group.enter();
    }
    for (int i = 0; i < 2; ++i) {
        // Registered while the manual members are inside. On an empty group it would be queued at
        // once and record too small a count.
        group.notify(queues[0], [&] {
            notified.fetch_add(1);
            finishedWhenNotified = finished.load();
            notificationsRan.signal();
        });
    }
    for (int i = 0; i < kBlocks; ++i) {
        group.async(queues[i % queues.size()], [&] { finished.fetch_add(1); });
    }
    std::vector<std::thread> leavers;
    for (int i = 0; i < kManualMembers; ++i) {
        leavers.emplace_back([&] {
            // Counted before leaving, because this leave() may be the one that empties the group
            // and lets the notifications read the total, 304.
            finished.fetch_add(1);
            group.leave();
        });
    }
    for (std::thread &leaver : leavers) {
        leaver.join();
    }

    ASSERT_TRUE(group.wait(kDeadlockGuardS));
    EXPECT_EQ(finished.load(), kBlocks + kManualMembers);
    // The group wait covers members only, so one unit is taken for each of the two notifications.
    ASSERT_TRUE(notificationsRan.wait(kDeadlockGuardS));
    ASSERT_TRUE(notificationsRan.wait(kDeadlockGuardS));
    EXPECT_EQ(finishedWhenNotified.load(), kBlocks + kManualMembers);

    // Emptying the group again must not repeat notifications that already ran (they would be queued
    // ahead of this sync()).
    group.enter();
    group.leave();
    queues[0]->sync([] {});
    DispatchGroup().notify(queues[2], [&] { notificationsRan.signal(); }); // empty group: at once
    EXPECT_TRUE(notificationsRan.wait(kDeadlockGuardS));
    EXPECT_EQ(notified.load(), 2);
}

TEST(DispatchGroupTest, WaitTimesOutWhileAMemberRemainsAndUnbalancedLeaveIsIgnored)
{
    DispatchGroup group;
    EXPECT_TRUE(group.wait(0ns));
    group.leave(); // unbalanced: ignored rather than letting the count go below zero
    group.enter();
    EXPECT_FALSE(group.wait(10ms));
    const DispatchGroup copy = group;
    copy.leave();
    EXPECT_TRUE(group.wait(0ns));
}

} // namespace
} // namespace platform
