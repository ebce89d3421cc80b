#pragma once

// When a helper process that ended may be started again: a helper that ended right after its launch,
// without proving itself healthy, is relaunched at once the first time, then after a delay that doubles
// up to a cap, and given up on after a few such ends in a row, so that a helper that keeps crashing
// cannot make the program spin. Not thread-safe: the owner guards it.

#include <optional>

/// When and how often a helper that ended is replaced.
struct XVRelaunchPolicy {
    /// A helper that ran this long, or proved itself healthy (sent a message, answered), was healthy.
    int healthyRunMs = 10000;
    /// The first early end is relaunched at once; the following ones wait this long, doubling each time.
    int firstRetryDelayMs = 500;
    int maxRetryDelayMs = 8000;
    /// Early ends in a row after which the helper is given up on.
    int maxEarlyEnds = 5;
};

class XVRelaunchBackoff {
public:
    void setPolicy(const XVRelaunchPolicy &policy) { m_policy = policy; }
    const XVRelaunchPolicy &policy() const { return m_policy; }

    /// Forgets earlier ends (the owner starts afresh).
    void reset() { m_earlyEnds = 0; }
    /// Whether an end after ranMs counts as early.
    bool isEarlyEnd(long long ranMs, bool provedHealthy) const
    {
        return !provedHealthy && ranMs < m_policy.healthyRunMs;
    }
    /// Records an end; answers the delay before the next launch, or none when the helper is given up on.
    std::optional<int> delayAfterEnd(bool early);
    int earlyEnds() const { return m_earlyEnds; }

private:
    XVRelaunchPolicy m_policy;
    int m_earlyEnds = 0;
};
