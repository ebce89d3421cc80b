#include "EventMonitor/protocol/KesEventClock.h"

#include <algorithm>

namespace kesmon {

std::int64_t KesEventClock::eventTime(std::uint32_t serverTimeMs, std::int64_t readMicroseconds,
                                      std::int64_t arrivalMicroseconds)
{
    // The server's time wraps at 32 bits; a step back means another server (or a confused one): start over.
    const auto step = std::int32_t(serverTimeMs - m_lastServerTimeMs);
    const bool continues = m_known && step >= 0;
    m_serverTimeMs = continues ? m_serverTimeMs + step : std::int64_t(serverTimeMs);
    m_lastServerTimeMs = serverTimeMs;

    const std::int64_t serverMicroseconds = m_serverTimeMs * 1000;
    std::int64_t bound = arrivalMicroseconds - serverMicroseconds;
    const std::int64_t readLead = arrivalMicroseconds - readMicroseconds;
    if (readLead >= 0 && readLead <= kMaxReadLeadMicroseconds)
        bound = std::min(bound, readMicroseconds - serverMicroseconds);
    if (continues) {
        const std::int64_t elapsed =
            std::max<std::int64_t>(0, arrivalMicroseconds - m_lastArrivalMicroseconds);
        const std::int64_t aged = m_offsetMicroseconds + elapsed * kDriftMicrosecondsPerSecond / 1'000'000;
        m_offsetMicroseconds = std::min(bound, aged);
    } else {
        m_offsetMicroseconds = bound;
    }
    m_known = true;
    m_lastArrivalMicroseconds = arrivalMicroseconds;
    // The server counts whole milliseconds: the event may lie up to one later than its stamp says.
    return std::min(arrivalMicroseconds, serverMicroseconds + m_offsetMicroseconds + 1000);
}

} // namespace kesmon
