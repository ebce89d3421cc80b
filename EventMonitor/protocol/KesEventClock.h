#pragma once

// Maps the X server's time of an event onto the machine's monotonic clock, so that a wait that counts
// from the event (the double-click's FilterDelay) need not count the time the event took to reach us.
// The two clocks have no known relation, so every message gives an upper bound of the offset between
// them (the moment the event was read, or arrived, can only be later than the event itself), and the
// smallest one seen is kept. Whatever the messages say, the mapped moment is never earlier than the event
// really happened (as long as the clocks run at the same rate, with some drift allowed for) and never
// later than its arrival. Free of Qt; one per helper connection.

#include <cstdint>

namespace kesmon {

class KesEventClock {
public:
    /// How much an estimate of the offset ages per second: the two clocks may drift apart this fast.
    static constexpr std::int64_t kDriftMicrosecondsPerSecond = 1000;
    /// A read time this far before the arrival is no reading of this machine's clock.
    static constexpr std::int64_t kMaxReadLeadMicroseconds = 1'000'000;

    /// The event's moment on the monotonic clock, in microseconds: from its server time (milliseconds),
    /// the helper's reading of the monotonic clock when it read the event and the event's arrival here.
    std::int64_t eventTime(std::uint32_t serverTimeMs, std::int64_t readMicroseconds,
                           std::int64_t arrivalMicroseconds);
    /// Forgets the offset: the next helper may speak for another X server.
    void reset() { m_known = false; }

private:
    bool m_known = false;
    std::uint32_t m_lastServerTimeMs = 0;
    std::int64_t m_serverTimeMs = 0; // unwrapped
    std::int64_t m_offsetMicroseconds = 0;
    std::int64_t m_lastArrivalMicroseconds = 0;
};

} // namespace kesmon
