/*
 * Turns a run of early ends into a growing relaunch delay.
 */
#include "XVKit/XVRelaunchBackoff.h"

#include <algorithm>

std::optional<int> XVRelaunchBackoff::delayAfterEnd(bool early)
{
    m_earlyEnds = early ? m_earlyEnds + 1 : 0;
    if (m_earlyEnds > m_policy.maxEarlyEnds)
        return std::nullopt;
    if (m_earlyEnds <= 1)
        return 0;
    // With the default policy, early ends 1 to 6 in a row give 0, 500, 1000, 2000, 4000 and none.
    int delayMs = m_policy.firstRetryDelayMs;
    for (int i = 2; i < m_earlyEnds && delayMs < m_policy.maxRetryDelayMs; ++i)
        delayMs *= 2;
    return std::min(delayMs, m_policy.maxRetryDelayMs);
}
