/*
 * Keeps pending callbacks in a heap and fires them from one detached thread. schedule() pushes an
 * entry under the mutex and wakes that thread. run() sleeps until the front deadline passes, then
 * pops the entry and calls it with the mutex released.
 */
#include "Platform/dispatch/DispatchTimer.h"

#include "Platform/dispatch/BlockExceptionHandler.h"
#include "Platform/dispatch/ThreadStartHook.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace platform::detail {

DispatchTimer &DispatchTimer::instance()
{
    // Leaked on purpose: the thread uses it until the process ends.
    static DispatchTimer *timer = new DispatchTimer;
    return *timer;
}

DispatchTimer::DispatchTimer()
{
    std::thread([this] {
        runThreadStartHook();
        run();
    }).detach();
}

bool DispatchTimer::firesLater(const Entry &a, const Entry &b)
{
    // The standard heap functions keep the greatest element in front, so "later" as the order puts
    // the earliest deadline there. On a tie, sequence 4 fires before 5.
    if (a.deadline != b.deadline) {
        return a.deadline > b.deadline;
    }
    return a.sequence > b.sequence;
}

void DispatchTimer::schedule(Clock::time_point deadline, std::function<void()> fire)
{
    {
        std::lock_guard lock(m_mutex);
        m_heap.push_back(Entry{deadline, m_nextSequence++, std::move(fire)});
        std::push_heap(m_heap.begin(), m_heap.end(), firesLater);
    }
    m_changed.notify_one();
}

void DispatchTimer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_heap.empty()) {
            m_changed.wait(lock);
            continue;
        }
        const Clock::time_point deadline = m_heap.front().deadline;
        if (Clock::now() < deadline) {
            // An earlier entry may arrive during the wait, so the loop reads the front again after
            // waking.
            m_changed.wait_until(lock, deadline);
            continue;
        }
        std::pop_heap(m_heap.begin(), m_heap.end(), firesLater);
        Entry entry = std::move(m_heap.back());
        m_heap.pop_back();
        // A callback may call schedule(), which would deadlock if the mutex were still held.
        lock.unlock();
        try {
            entry.fire();
        } catch (const std::exception &error) {
            if (!reportBlockException("timer"))
                std::fprintf(stderr, "dispatch: a timer callback threw: %s\n", error.what());
        } catch (...) {
            if (!reportBlockException("timer"))
                std::fprintf(stderr, "dispatch: a timer callback threw\n");
        }
        // Captured objects are destroyed before relocking, as their destructors may call
        // schedule() too.
        entry.fire = nullptr;
        lock.lock();
    }
}

} // namespace platform::detail
