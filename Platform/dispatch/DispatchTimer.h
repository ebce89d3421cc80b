#pragma once

// The single timer thread behind asyncAfter(): a heap of steady-clock deadlines. It only fires callbacks
// (which queue the real work), so one thread serves every queue. Started on first use and never stopped.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::detail {

class DispatchTimer {
public:
    using Clock = std::chrono::steady_clock;

    static DispatchTimer &instance();

    /// Calls fire on the timer thread once the deadline has passed; equal deadlines fire in call order.
    void schedule(Clock::time_point deadline, std::function<void()> fire);

private:
    struct Entry {
        Clock::time_point deadline;
        std::uint64_t sequence;
        std::function<void()> fire;
    };

    DispatchTimer();
    void run();
    static bool firesLater(const Entry &a, const Entry &b);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_heap;
    std::uint64_t m_nextSequence = 0;
};

} // namespace platform::detail
