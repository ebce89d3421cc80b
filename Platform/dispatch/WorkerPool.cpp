#include "Platform/dispatch/WorkerPool.h"

#include "Platform/dispatch/ThreadStartHook.h"

#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::detail {

WorkerPool::WorkerPool(Invoker invoke, std::size_t maxThreads, std::chrono::milliseconds idleTimeout)
    : m_invoke(std::move(invoke)), m_maxThreads(maxThreads), m_idleTimeout(idleTimeout)
{}

void WorkerPool::submit(Task task)
{
    bool spawn = false;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // Every queued task needs its own idle worker; a woken worker stays counted as idle until it has
        // taken a task, so this does not count one idle worker twice.
        if (m_idle < m_tasks.size() && m_threads < m_maxThreads) {
            ++m_threads;
            spawn = true;
        }
    }
    if (!spawn) {
        m_wake.notify_one();
        return;
    }
    try {
        std::thread([this] {
            runThreadStartHook();
            workerLoop();
        }).detach();
    } catch (const std::system_error &error) {
        std::lock_guard lock(m_mutex);
        --m_threads;
        std::fprintf(stderr, "dispatch: cannot start a worker thread (%s); %zu workers remain\n",
                     error.what(), m_threads);
    }
}

void WorkerPool::workerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            m_invoke(task);
            task = nullptr; // whatever the block captured is released outside the lock
            lock.lock();
            continue;
        }
        ++m_idle;
        const bool woken = m_wake.wait_for(lock, m_idleTimeout, [this] { return !m_tasks.empty(); });
        --m_idle;
        if (!woken) {
            --m_threads;
            return;
        }
    }
}

} // namespace platform::detail
