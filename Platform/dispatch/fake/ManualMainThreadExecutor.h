#pragma once

// A main-thread executor for tests, pumped by hand. The main thread is the thread that constructed it;
// post() only queues, and the test runs what was posted from that thread.

#include "Platform/dispatch/MainThreadExecutor.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class ManualMainThreadExecutor : public MainThreadExecutor {
public:
    ManualMainThreadExecutor();

    void post(std::function<void()> fn) override;
    bool isMainThread() const override;

    /// Runs the oldest posted function; false when nothing was queued.
    bool runOnce();
    /// Runs posted functions until none is queued, including those posted meanwhile; returns how many ran.
    std::size_t drain();
    /// Runs posted functions as they arrive until pred() holds or the timeout passed; returns pred().
    bool runUntil(std::function<bool()> pred, std::chrono::milliseconds timeout);
    std::size_t pendingCount() const;

private:
    const std::thread::id m_mainThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_queue;
};

} // namespace platform
