#pragma once

// One pending question whether the program may send scripting events to an application: made when the
// first check for the application starts, answered once by the system, waited on by every check that
// joins it. Shared between the asking block and the waiters, so an answer that comes after a waiter gave
// up lands here and nowhere else.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class KesAutomationPermissionAsk {
public:
    using Clock = std::chrono::steady_clock;

    KesAutomationPermissionAsk() : m_started(Clock::now()) {}

    Clock::time_point started() const { return m_started; }
    /// Seconds since the ask was made.
    double age() const { return std::chrono::duration<double>(Clock::now() - m_started).count(); }

    /// The system's answer; the first call counts. Any thread.
    void finish(bool granted);
    /// Waits up to the budget (never when it is 0 or less); true with *granted once answered, false when
    /// the time ran out.
    bool waitFor(double seconds, bool *granted) const;

private:
    const Clock::time_point m_started;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_answered;
    bool m_done = false;
    bool m_granted = false;
};

using KesAutomationPermissionAskPtr = std::shared_ptr<KesAutomationPermissionAsk>;
