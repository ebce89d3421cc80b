#pragma once

#include "support/Watchdog.h"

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

using Watchdog = kestest::Watchdog;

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
