#pragma once

// The thread pool behind one global queue: elastic, so that blocks which wait on each other (semaphores,
// groups, sync hand-overs) do not starve it. A worker is started whenever work arrives and no worker is
// idle, up to a cap; an idle worker exits after a while. Workers are detached and the pool is never
// destroyed, so that static destruction at exit cannot race a worker.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::detail {

class WorkerPool {
public:
    using Task = std::function<void()>;
    /// Runs one task on a worker (the queue layer pushes its context and catches exceptions there).
    using Invoker = std::function<void(Task &)>;

    WorkerPool(Invoker invoke, std::size_t maxThreads, std::chrono::milliseconds idleTimeout);
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void submit(Task task);

private:
    void workerLoop();

    const Invoker m_invoke;
    const std::size_t m_maxThreads;
    const std::chrono::milliseconds m_idleTimeout;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::size_t m_threads = 0;
    // Workers blocked waiting for a task; a worker woken for a task still counts until it takes one.
    std::size_t m_idle = 0;
};

} // namespace platform::detail
