#include "Platform/dispatch/DispatchQueue.h"

#include "Platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using test::kDeadlockGuardS;

// One key, a distinct value per queue: getSpecific() then names the queue that supplied it.
int g_key;

struct MarkedQueue {
    MarkedQueue(const std::string &label, DispatchQueueRef target = nullptr,
                DispatchQueue::Kind kind = DispatchQueue::Kind::Serial)
        : queue(DispatchQueue::create(label, kind, std::move(target)))
    {
        queue->setSpecific(&g_key, &mark);
    }
    int mark = 0;
    DispatchQueueRef queue;
};

// Runs the body as a block of the queue and waits for it.
void runAsyncAndWait(const DispatchQueueRef &queue, std::function<void()> body)
{
    DispatchGroup group;
    group.async(queue, std::move(body));
    ASSERT_TRUE(group.wait(kDeadlockGuardS));
}

TEST(SpecificTest, BelongsToOneQueueAndIsFoundThroughTargets)
{
    MarkedQueue parent("test.specific.parent");
    auto child = DispatchQueue::create("test.specific.child", DispatchQueue::Kind::Serial, parent.queue);
    static int otherKey;
    int otherMark = 0;
    child->setSpecific(&otherKey, &otherMark);

    EXPECT_EQ(parent.queue->specific(&g_key), &parent.mark);
    EXPECT_EQ(child->specific(&g_key), nullptr);
    EXPECT_EQ(DispatchQueue::getSpecific(&g_key), nullptr) << "outside any queue";

    void *fromChild = nullptr;
    void *otherFromChild = nullptr;
    runAsyncAndWait(child, [&] {
        fromChild = DispatchQueue::getSpecific(&g_key);
        otherFromChild = DispatchQueue::getSpecific(&otherKey);
    });
    EXPECT_EQ(fromChild, &parent.mark);
    EXPECT_EQ(otherFromChild, &otherMark);

    child->setSpecific(&otherKey, nullptr);
    EXPECT_EQ(child->specific(&otherKey), nullptr);
}

// Every way of running a block of a child queue sees the child's own specifics first, then its
// target's, and counts as current for both; sync() runs on the caller's thread.
TEST(SyncTest, BlocksOfAChildSeeTheTargetsMarkWhicheverWayTheyRun)
{
    MarkedQueue target("test.chain.target");
    auto serialChild = DispatchQueue::create("test.chain.serial", DispatchQueue::Kind::Serial, target.queue);
    auto concurrentChild =
        DispatchQueue::create("test.chain.concurrent", DispatchQueue::Kind::Concurrent, target.queue);
    auto unrelated = DispatchQueue::create("test.chain.unrelated");

    struct Seen {
        void *mark = nullptr;
        bool childCurrent = false;
        bool targetCurrent = false;
        bool unrelatedCurrent = true;
        std::thread::id thread;
    };
    auto observe = [&](DispatchQueueRef child, Seen &seen) {
        return [&seen, &target, &unrelated, child] {
            seen = {DispatchQueue::getSpecific(&g_key), child->isCurrent(), target.queue->isCurrent(),
                    unrelated->isCurrent(), std::this_thread::get_id()};
        };
    };

    struct Case {
        const char *name;
        DispatchQueueRef child;
        bool onCallingThread;
        std::function<void(const DispatchQueueRef &, const std::function<void()> &)> run;
    };
    const std::vector<Case> cases = {
        {"async serial", serialChild, false,
         [](const DispatchQueueRef &q, const std::function<void()> &body) {
             runAsyncAndWait(q, body);
         }},
        {"async concurrent", concurrentChild, false,
         [](const DispatchQueueRef &q, const std::function<void()> &body) {
             runAsyncAndWait(q, body);
         }},
        {"sync serial", serialChild, true,
         [](const DispatchQueueRef &q, const std::function<void()> &body) {
             q->sync(body);
         }},
        {"sync concurrent", concurrentChild, true,
         [](const DispatchQueueRef &q, const std::function<void()> &body) {
             q->sync(body);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        c.run(c.child, observe(c.child, seen));
        EXPECT_EQ(seen.mark, &target.mark);
        EXPECT_TRUE(seen.childCurrent);
        EXPECT_TRUE(seen.targetCurrent);
        EXPECT_FALSE(seen.unrelatedCurrent);
        if (c.onCallingThread) {
            EXPECT_EQ(seen.thread, std::this_thread::get_id());
        }
    }

    // The same from inside a block of an unrelated queue: sync() hides the caller's specifics.
    MarkedQueue caller("test.chain.caller");
    Seen seen;
    bool callerCurrentInside = false;
    runAsyncAndWait(caller.queue, [&] {
        serialChild->sync([&] {
            observe(serialChild, seen)();
            callerCurrentInside = caller.queue->isCurrent();
        });
    });
    EXPECT_EQ(seen.mark, &target.mark);
    EXPECT_TRUE(seen.childCurrent);
    EXPECT_TRUE(callerCurrentInside) << "the caller's block is still running underneath";
}

TEST(SyncTest, NestedSyncSeesOnlyTheInnermostQueueAndItsTargets)
{
    MarkedQueue outer("test.nested.outer");
    MarkedQueue middle("test.nested.middle");
    MarkedQueue inner("test.nested.inner");

    struct Level {
        void *mark = nullptr;
        bool outerCurrent = false;
        bool middleCurrent = false;
        bool innerCurrent = false;
    };
    auto snapshot = [&] {
        return Level{DispatchQueue::getSpecific(&g_key), outer.queue->isCurrent(), middle.queue->isCurrent(),
                     inner.queue->isCurrent()};
    };
    Level inOuter, inMiddle, inInner, backInMiddle, backInOuter;
    runAsyncAndWait(outer.queue, [&] {
        inOuter = snapshot();
        middle.queue->sync([&] {
            inMiddle = snapshot();
            inner.queue->sync([&] { inInner = snapshot(); });
            backInMiddle = snapshot();
        });
        backInOuter = snapshot();
    });

    EXPECT_EQ(inOuter.mark, &outer.mark);
    EXPECT_FALSE(inOuter.middleCurrent);
    EXPECT_EQ(inMiddle.mark, &middle.mark);
    EXPECT_TRUE(inMiddle.outerCurrent && inMiddle.middleCurrent);
    EXPECT_FALSE(inMiddle.innerCurrent);
    EXPECT_EQ(inInner.mark, &inner.mark);
    EXPECT_TRUE(inInner.outerCurrent && inInner.middleCurrent && inInner.innerCurrent);
    EXPECT_EQ(backInMiddle.mark, &middle.mark);
    EXPECT_FALSE(backInMiddle.innerCurrent);
    EXPECT_EQ(backInOuter.mark, &outer.mark);
    EXPECT_FALSE(backInOuter.middleCurrent);
}

// A block of one child syncs onto its sibling and onto their shared target. The sibling's drain could
// only run on the target, which the calling block holds, so sync() must not wait for it; the sibling's
// earlier blocks still run first.
TEST(SyncTest, SyncWithinTheSameTargetChainDoesNotDeadlockAndKeepsOrder)
{
    MarkedQueue target("test.siblings.target");
    MarkedQueue first("test.siblings.first", target.queue);
    MarkedQueue second("test.siblings.second", target.queue);
    static int targetKey;
    target.queue->setSpecific(&targetKey, &target.mark);

    std::vector<int> order; // touched only by blocks serialised on the target
    void *markInSibling = nullptr;
    void *targetMarkInSibling = nullptr;
    bool firstCurrentInSibling = false;
    void *markInTarget = nullptr;
    runAsyncAndWait(first.queue, [&] {
        second.queue->async([&] { order.push_back(1); });
        second.queue->async([&] { order.push_back(2); });
        second.queue->sync([&] {
            order.push_back(3);
            markInSibling = DispatchQueue::getSpecific(&g_key);
            targetMarkInSibling = DispatchQueue::getSpecific(&targetKey);
            firstCurrentInSibling = first.queue->isCurrent();
        });
        target.queue->sync([&] {
            order.push_back(4);
            markInTarget = DispatchQueue::getSpecific(&g_key);
        });
        order.push_back(5);
    });
    second.queue->sync([] {});

    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(markInSibling, &second.mark);
    EXPECT_EQ(targetMarkInSibling, &target.mark);
    EXPECT_TRUE(firstCurrentInSibling) << "the first child's block is still running underneath";
    EXPECT_EQ(markInTarget, &target.mark);
}

// sync() onto a queue that another thread is busy with waits for that block and then runs the caller's
// block on the caller's thread.
TEST(SyncTest, SyncOntoABusyQueueWaitsItsTurnAndRunsOnTheCaller)
{
    MarkedQueue queue("test.busy");
    DispatchSemaphore started;
    DispatchSemaphore gate;
    std::vector<int> order; // touched only by the queue's blocks
    queue.queue->async([&] {
        started.signal();
        gate.wait(kDeadlockGuardS);
        order.push_back(1);
    });
    ASSERT_TRUE(started.wait(kDeadlockGuardS));

    std::thread::id syncThread;
    void *mark = nullptr;
    std::thread caller([&] {
        queue.queue->sync([&] {
            order.push_back(2);
            syncThread = std::this_thread::get_id();
            mark = DispatchQueue::getSpecific(&g_key);
        });
    });
    const std::thread::id callerId = caller.get_id();
    // Give the caller time to queue up behind the running block (the outcome is the same either way).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.signal();
    caller.join();
    queue.queue->sync([] {});

    EXPECT_EQ(syncThread, callerId);
    EXPECT_EQ(mark, &queue.mark);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SyncTest, SyncOntoItsOwnQueueRunsInline)
{
    auto queue = DispatchQueue::create("test.reentrant");
    std::vector<int> order;
    runAsyncAndWait(queue, [&] {
        order.push_back(1);
        queue->sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace platform
