#pragma once

// Shared by the runtime's tests: a watchdog that ends the process when a test hangs, memory defaults for
// the developer settings, and a native object that reports its destruction.

#include "Kes/runtime/KesJSQueues.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVDefaults.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace runtimetest {

/// Aborts the test process when the scope has not ended within the limit: a deadlock fails the test
/// instead of stalling the run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(60))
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

/// A memory-backed defaults store for the scope, so that settings written by a test touch no file.
class ScopedMemoryDefaults {
public:
    ScopedMemoryDefaults()
        : m_defaults(std::make_shared<platform::UserDefaults>(
              std::make_shared<platform::MemoryDefaultsPersistence>()))
    {
        XVDefaults::setDefaultsForTesting(m_defaults);
    }
    ~ScopedMemoryDefaults() { XVDefaults::setDefaultsForTesting(nullptr); }
    platform::UserDefaults &defaults() { return *m_defaults; }

private:
    std::shared_ptr<platform::UserDefaults> m_defaults;
};

// Collects the inconsistency reports of the scope instead of failing an assertion.
class RecordedInconsistencies {
public:
    RecordedInconsistencies()
    {
        KesJSQueues::setInconsistencyHandlerForTesting([this](const QString &message) {
            std::lock_guard lock(m_mutex);
            m_messages.append(message);
        });
    }
    ~RecordedInconsistencies() { KesJSQueues::setInconsistencyHandlerForTesting(nullptr); }
    QStringList messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

/// Calls its block when destroyed.
struct Tracked {
    explicit Tracked(std::function<void()> onDestroy) : m_onDestroy(std::move(onDestroy)) {}
    ~Tracked() { m_onDestroy(); }
    std::function<void()> m_onDestroy;
};

} // namespace runtimetest
