#pragma once

// Shared by the engine layer's tests: a watchdog that ends the process when a test hangs, and running a
// block on a thread of its own, so that what the block leaves on its stack cannot keep objects alive for
// the collector's stack scan.

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace enginetest {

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

/// Runs the block on a new thread and waits for it.
inline void onFreshThread(const std::function<void()> &block)
{
    std::thread(block).join();
}

/// A machine whose released native objects go to a serial queue of the test, and one context in it.
class EngineTest : public ::testing::Test {
protected:
    platform::JSValue eval(const QString &script) { return m_context->evaluateScript(script); }
    /// The message of the exception in the context's slot, or a null QString.
    QString exceptionMessage(const platform::JSContextPtr &context) const
    {
        return context->hasException() ? context->exception().property(QStringLiteral("message")).toString()
                                       : QString();
    }
    /// Waits until the release queue ran everything queued on it so far.
    void drainReleaseQueue()
    {
        m_releaseQueue->sync([] {});
    }

    Watchdog m_watchdog;
    platform::DispatchQueueRef m_releaseQueue = releaseQueue();
    platform::JSVirtualMachinePtr m_vm = machine(0);
    platform::JSContextPtr m_context = platform::JSContext::create(m_vm);

public:
    /// Machines shared by all tests and never destroyed, as the program's are: the engine's teardown of a
    /// machine releases its own std::shared_ptr members through the instrumented copies of our binary,
    /// which UndefinedBehaviorSanitizer's vptr check rejects (the engine is built without RTTI).
    static platform::JSVirtualMachinePtr machine(int index)
    {
        static const auto *machines = new std::vector<platform::JSVirtualMachinePtr>{
            platform::JSVirtualMachine::create(releaseQueue()),
            platform::JSVirtualMachine::create(releaseQueue())};
        return machines->at(static_cast<std::size_t>(index));
    }
    static platform::DispatchQueueRef releaseQueue()
    {
        static const auto *queue =
            new platform::DispatchQueueRef(platform::DispatchQueue::create("test.js-release"));
        return *queue;
    }
};

} // namespace enginetest
