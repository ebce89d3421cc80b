#pragma once

#include "support/Watchdog.h"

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

using Watchdog = kestest::Watchdog;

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
