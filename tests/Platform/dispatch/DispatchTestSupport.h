#pragma once

// Shared by the dispatch tests: a deadlock guard and an exclusion probe.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::test {

// Only ever a deadlock guard: a healthy run finishes far sooner.
constexpr std::chrono::seconds kDeadlockGuardS{30};

// Counts moments when blocks that must exclude each other were inside at once.
//
// With nesting allowed, the thread already inside may enter again (a sync() onto a queue of the same
// hierarchy runs on the caller's thread). A block that is about to sync() onto its own hierarchy lends
// it for the duration: the sync() may hand the hierarchy to a thread whose earlier sync() was waiting
// in line, which then runs on top of the blocked lender. Entering is allowed only for the innermost
// holder or on top of a lender, and a lender must find the borrower gone when it resumes.
class ExclusionProbe {
public:
    explicit ExclusionProbe(bool allowNesting = false) : m_allowNesting(allowNesting) {}

    class Scope {
    public:
        explicit Scope(ExclusionProbe &probe) : m_probe(probe), m_entered(probe.enter()) {}
        ~Scope()
        {
            if (m_entered) {
                m_probe.leave();
            }
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        ExclusionProbe &m_probe;
        bool m_entered;
    };

    void lend()
    {
        std::lock_guard lock(m_mutex);
        if (!m_holders.empty() && m_holders.back().thread == std::this_thread::get_id()) {
            ++m_holders.back().lent;
        } else {
            ++m_violations;
        }
    }

    void unlend()
    {
        std::lock_guard lock(m_mutex);
        if (!m_holders.empty() && m_holders.back().thread == std::this_thread::get_id() &&
            m_holders.back().lent > 0) {
            --m_holders.back().lent;
        } else {
            ++m_violations; // a borrower is still inside, or nothing was lent
        }
    }

    int violations() const
    {
        std::lock_guard lock(m_mutex);
        return m_violations;
    }

private:
    struct Holder {
        std::thread::id thread;
        int depth;
        int lent;
    };

    bool enter()
    {
        const std::thread::id me = std::this_thread::get_id();
        {
            std::lock_guard lock(m_mutex);
            if (m_holders.empty() || m_holders.back().lent > 0) {
                m_holders.push_back(Holder{me, 1, 0});
            } else if (m_holders.back().thread == me && m_allowNesting) {
                ++m_holders.back().depth;
            } else {
                ++m_violations;
                return false;
            }
        }
        // Widen the window in which a second thread could wrongly get in.
        std::this_thread::yield();
        return true;
    }

    void leave()
    {
        std::lock_guard lock(m_mutex);
        if (m_holders.empty() || m_holders.back().thread != std::this_thread::get_id()) {
            ++m_violations;
            return;
        }
        if (--m_holders.back().depth == 0) {
            m_holders.pop_back();
        }
    }

    const bool m_allowNesting;
    mutable std::mutex m_mutex;
    std::vector<Holder> m_holders;
    int m_violations = 0;
};

} // namespace platform::test
