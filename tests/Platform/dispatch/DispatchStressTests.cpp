/*
 * Puts a tree of queues under random load from six workers and two suspending threads, then checks
 * that every block issued at top level ran, on the right queue and without overlap inside a serial
 * hierarchy. Each block runs body, which may sync onto a queue of higher index and so repeat
 * itself there, at most two levels down. The order at the end matters: join the threads, drain the
 * group, stop the watchdog, and only then assert.
 */
#include "Platform/dispatch/DispatchQueue.h"

#include "Platform/dispatch/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace platform {
namespace {

using test::ExclusionProbe;
using test::kDeadlockGuardS;

// Only its address is used, as the key under which each queue stores its own mark.
int g_key;

// Many threads queue and sync blocks across a hierarchy of queues (serial roots with serial, nested and
// concurrent children, on different pools) while others suspend and resume them. Blocks sync onto
// further queues, always to a higher index; every target has a lower index than its children, the
// lock order under which a real program cannot deadlock. Every serial hierarchy must stay exclusive
// and every block must see its own queue as current (see ExclusionProbe for nested sync()).
TEST(DispatchStressTest, AsyncSyncAndSuspendAcrossAHierarchyFinishWithoutDeadlock)
{
    struct Node {
        DispatchQueueRef queue;
        int probe; // the serial hierarchy the queue belongs to, -1 for none
    };
    using Kind = DispatchQueue::Kind;
    std::vector<Node> nodes;
    // Returns a copy of the handle, which stays valid when a later push_back moves the nodes. A
    // target must be added before its children, because the position in nodes is the lock order.
    auto add = [&](const char *label, Kind kind, DispatchQueueRef target, int probe) {
        nodes.push_back({DispatchQueue::create(label, kind, std::move(target)), probe});
        return nodes.back().queue;
    };
    auto root = add("stress.root", Kind::Serial, DispatchQueue::global(QoS::Default), 0);
    add("stress.root.a", Kind::Serial, root, 0);
    add("stress.root.b", Kind::Serial, root, 0);
    add("stress.root.concurrent", Kind::Concurrent, root, 0);
    auto utility = add("stress.utility", Kind::Serial, DispatchQueue::global(QoS::Utility), 1);
    auto middle = add("stress.utility.middle", Kind::Serial, utility, 1);
    add("stress.utility.middle.leaf", Kind::Serial, middle, 1);
    add("stress.concurrent", Kind::Concurrent, DispatchQueue::global(QoS::Default), -1);
    add("stress.interactive", Kind::Serial, DispatchQueue::global(QoS::UserInitiated), 2);
    const int queueCount = static_cast<int>(nodes.size());

    // Indexed by Node::probe, so a further serial hierarchy needs another entry here.
    ExclusionProbe probes[] = {ExclusionProbe(true), ExclusionProbe(true), ExclusionProbe(true)};
    // Sized once and not resized, because the queues hold pointers to its elements.
    std::vector<int> marks(nodes.size());
    for (int i = 0; i < queueCount; ++i) {
        nodes[i].queue->setSpecific(&g_key, &marks[i]);
    }

    std::atomic<int> topLevelRan{0};
    std::atomic<int> wrongContext{0};
    std::function<void(int, int, unsigned)> body = [&](int index, int depth, unsigned seed) {
        // Empty for queues outside a serial hierarchy. Otherwise it stays open until body returns,
        // including during the nested sync() below.
        std::optional<ExclusionProbe::Scope> inside;
        if (nodes[index].probe >= 0) {
            inside.emplace(probes[nodes[index].probe]);
        }
        if (depth == 0) {
            topLevelRan.fetch_add(1);
        }
        // Parent queues carry marks under the same key, so the queue's own mark must win over
        // those further up the chain.
        if (DispatchQueue::getSpecific(&g_key) != &marks[index] || !nodes[index].queue->isCurrent()) {
            wrongContext.fetch_add(1);
        }
        // Unsigned arithmetic wraps, so this step is well defined. Each block derives its choices
        // from its own seed and needs no shared generator.
        seed = seed * 1103515245u + 12345u;
        if (depth < 2 && index + 1 < queueCount && (seed >> 16) % 3 == 0) {
            // Picks a queue after this one: with 9 queues and index 4 the result is 5 to 8. The
            // condition above rules out the last index, where the divisor would be 0.
            const int next = index + 1 + static_cast<int>((seed >> 8) % (queueCount - index - 1));
            const int probe = nodes[index].probe;
            const bool sameHierarchy = probe >= 0 && nodes[next].probe == probe;
            if (sameHierarchy) {
                // The outer scope is still open while the nested block enters the same probe, for
                // example from stress.root.a to stress.root.b. Lending marks that entry as
                // expected, and it must be taken back after sync() returns.
                probes[probe].lend();
            }
            nodes[next].queue->sync([&, next, depth, seed] { body(next, depth + 1, seed); });
            if (sameHierarchy) {
                probes[probe].unlend();
            }
        }
    };

    constexpr int kWorkers = 6;
    constexpr int kOpsPerWorker = 1000;
    constexpr int kSuspenders = 2;
    constexpr int kSuspendsPerSuspender = 500;
    DispatchGroup group;
    std::atomic<int> issued{0};
    DispatchSemaphore finished;
    // A deadlock would leave the threads below stuck in sync(): fail loudly instead of hanging.
    std::thread watchdog([finished] {
        if (!finished.wait(kDeadlockGuardS * 3)) {
            std::fprintf(stderr, "dispatch stress test deadlocked\n");
            std::abort();
        }
    });

    std::vector<std::thread> threads;
    for (int worker = 0; worker < kWorkers; ++worker) {
        threads.emplace_back([&, worker] {
            // Fixed seeds give each worker the same choices in every run; only the interleaving
            // differs.
            std::mt19937 rng(static_cast<unsigned>(worker));
            for (int op = 0; op < kOpsPerWorker; ++op) {
                const int index = static_cast<int>(rng() % static_cast<unsigned>(queueCount));
                const unsigned seed = rng();
                const DispatchQueueRef &queue = nodes[index].queue;
                // Index and seed are copied because an async block can run after this iteration
                // has ended.
                auto block = [&body, index, seed] {
                    body(index, 0, seed);
                };
                // Out of ten values, five queue a block, four sync one and the last does both,
                // which counts as two.
                switch (rng() % 10) {
                case 0:
                case 1:
                case 2:
                case 3:
                case 4:
                    group.async(queue, block);
                    issued.fetch_add(1);
                    break;
                case 5:
                case 6:
                case 7:
                case 8:
                    queue->sync(block);
                    issued.fetch_add(1);
                    break;
                default:
                    group.async(queue, block);
                    queue->sync(block);
                    issued.fetch_add(2);
                    break;
                }
            }
        });
    }
    for (int suspender = 0; suspender < kSuspenders; ++suspender) {
        threads.emplace_back([&, suspender] {
            std::mt19937 rng(static_cast<unsigned>(100 + suspender));
            for (int i = 0; i < kSuspendsPerSuspender; ++i) {
                const DispatchQueueRef &queue = nodes[rng() % static_cast<unsigned>(queueCount)].queue;
                // One or two suspends, matched below by as many resumes. An unmatched suspend
                // would keep the queue's blocks held and the group from draining.
                const int depth = 1 + static_cast<int>(rng() % 2);
                for (int s = 0; s < depth; ++s) {
                    queue->suspend();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
                for (int s = 0; s < depth; ++s) {
                    queue->resume();
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Kept in a variable so that the watchdog is stopped and joined before an assertion can
    // return. Destroying a std::thread that is still joinable ends the process.
    const bool drained = group.wait(kDeadlockGuardS);
    finished.signal();
    watchdog.join();

    ASSERT_TRUE(drained);
    // Nested runs are left out of both counts, so equality means no top-level block was lost or
    // run twice.
    EXPECT_EQ(topLevelRan.load(), issued.load());
    EXPECT_EQ(wrongContext.load(), 0);
    for (const ExclusionProbe &probe : probes) {
        EXPECT_EQ(probe.violations(), 0);
    }
}

} // namespace
} // namespace platform
