#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kestest {

/// Aborts the test process when the scope has not ended within the limit, so that a deadlock fails the
/// test instead of stalling the run. Only a guard: tests never assert on how long something took.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(90))
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_condition.wait_for(lock, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "Watchdog: the test did not finish within %lld s (deadlock?)\n",
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_condition.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace kestest
