/*
 * Keeps posted functions in a mutex-guarded queue and runs them, oldest first, on whichever thread
 * calls runOnce(), drain() or runUntil(). Each function is taken out under the lock but called
 * after it is released, so it may post more work or pump the queue itself. post() wakes runUntil()
 * through the condition variable.
 */
#include "Platform/dispatch/fake/ManualMainThreadExecutor.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// runUntil() also re-checks its predicate this often, for conditions that other threads make true
// without posting anything.
constexpr std::chrono::milliseconds kPredicatePollMs{5};

} // namespace

ManualMainThreadExecutor::ManualMainThreadExecutor() : m_mainThread(std::this_thread::get_id()) {}

void ManualMainThreadExecutor::post(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    m_posted.notify_all();
}

bool ManualMainThreadExecutor::isMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

bool ManualMainThreadExecutor::runOnce()
{
    std::function<void()> fn;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            return false;
        }
        fn = std::move(m_queue.front());
        m_queue.pop_front();
    }
    fn();
    return true;
}

std::size_t ManualMainThreadExecutor::drain()
{
    std::size_t ran = 0;
    while (runOnce()) {
        ++ran;
    }
    return ran;
}

// The deadline is checked when the queue is empty, so work already queued still runs after the
// timeout while pred() is false.
bool ManualMainThreadExecutor::runUntil(std::function<bool()> pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        std::function<void()> fn;
        {
            std::unique_lock lock(m_mutex);
            if (m_queue.empty()) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= deadline) {
                    break;
                }
                // Sleeps for 5 ms or until the deadline, whichever comes first; with 3 ms left it
                // waits at most 3.
                m_posted.wait_until(lock, std::min(deadline, now + kPredicatePollMs),
                                    [this] { return !m_queue.empty(); });
                if (m_queue.empty()) {
                    continue;
                }
            }
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        fn();
    }
    // Asked once more even when the loop ended on true, so pred() must bear being called twice.
    return pred();
}

std::size_t ManualMainThreadExecutor::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

} // namespace platform
