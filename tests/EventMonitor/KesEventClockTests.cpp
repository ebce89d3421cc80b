#include "EventMonitor/protocol/KesEventClock.h"

#include <gtest/gtest.h>

using kesmon::KesEventClock;

namespace {

// One message: its server time (ms), the helper's read and its arrival here (µs on the monotonic clock),
// and the lag from the mapped event to the arrival that the clock is expected to grant (µs).
struct Message {
    std::uint32_t server;
    std::int64_t read;
    std::int64_t arrival;
    std::int64_t lag;
};

void play(const char *name, std::initializer_list<Message> messages)
{
    SCOPED_TRACE(name);
    KesEventClock clock;
    int index = 0;
    for (const Message &m : messages) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(m.arrival - clock.eventTime(m.server, m.read, m.arrival), m.lag);
    }
}

} // namespace

// The server's stamps here run 10 s behind the monotonic clock (offset 10'000'000 µs).
TEST(KesEventClock, GrantsTheDeliveryLagButNeverMoreThanTheEventIsOld)
{
    // The helper read the event 40 ms before it arrived: 40 ms less the millisecond a stamp may hide.
    play("read early", {{1000, 11'000'000, 11'040'000, 39'000}});
    // Without a usable read time the first message gives nothing: its own arrival is the only bound.
    play("read after arrival", {{1000, 11'050'000, 11'040'000, 0}});
    play("read on another clock", {{1000, 1'000, 11'040'000, 0}});
    // A message that came quickly (at most 0.5 ms late) teaches the offset; one 30 ms late 0.23 s later is
    // granted that, less the first one's possible lag, the stamp's millisecond and the drift allowed for.
    play("learned from a quick message",
         {{1000, 11'000'500, 11'000'500, 0}, {1200, 11'230'000, 11'230'000, 30'000 - 500 - 1000 - 229}});
    // The arrival bounds it: a server clock that runs ahead gives no negative lag.
    play("stamps running ahead", {{1000, 11'000'000, 11'000'000, 0}, {2000, 11'500'000, 11'500'000, 0}});
}

TEST(KesEventClock, StartsOverWhenTheServerTimeStepsBackAndFollowsItsWrap)
{
    // Another server (a step back): what the old one taught is not applied to it.
    play("step back", {{5000, 15'000'000, 15'000'000, 0}, {100, 15'300'000, 15'340'000, 39'000}});
    play("step back, no read", {{5000, 15'000'000, 15'000'000, 0}, {100, 0, 15'340'000, 0}});
    // The 32-bit stamp wraps: 0xFFFFFF00 then 0x100 are 512 ms apart.
    const std::int64_t before = (std::int64_t(0xFFFFFF00u)) * 1000 + 10'000'000;
    play("wrap",
         {{0xFFFFFF00u, before, before, 0}, {0x100u, 0, before + 512'000 + 20'000, 20'000 - 1000 - 532}});
}

TEST(KesEventClock, AnOldOffsetAgesSoThatDriftCannotMakeAnEventTooOld)
{
    // A second later the learned offset counts about 1 ms more: the grant shrinks by that, rather than
    // trusting that the two clocks still agree to the microsecond.
    play("one second", {{1000, 11'000'000, 11'000'000, 0}, {2000, 0, 12'030'000, 30'000 - 1000 - 1030}});
    // Long after, the aged offset is no better than the message's own bound: nothing is granted.
    play("an hour",
         {{1000, 11'000'000, 11'000'000, 0}, {1000 + 3'600'000, 0, 11'000'000 + 3'600'030'000, 0}});
}
