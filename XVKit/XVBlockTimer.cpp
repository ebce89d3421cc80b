#include "XVKit/XVBlockTimer.h"

#include <chrono>
#include <cmath>

namespace {
// Sub-millisecond intervals still wait one turn of at least a millisecond, as Qt timers count in ms.
std::chrono::milliseconds intervalMs(double seconds)
{
    const double ms = std::ceil(std::max(seconds, 0.0001) * 1000.0);
    return std::chrono::milliseconds(static_cast<long long>(std::min(ms, 2.0e9)));
}
} // namespace

XVBlockTimer::XVBlockTimer(double intervalSeconds, std::function<void()> block, bool repeats)
    : m_block(std::move(block)), m_intervalSeconds(intervalSeconds), m_repeats(repeats)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(!repeats);
    m_timer.setInterval(intervalMs(intervalSeconds));
    connect(&m_timer, &QTimer::timeout, this, [this] { fire(); });
}

XVBlockTimer::~XVBlockTimer() = default;

std::shared_ptr<XVBlockTimer> XVBlockTimer::timerWithTimeInterval(double intervalSeconds,
                                                                  std::function<void()> block, bool repeats)
{
    return std::shared_ptr<XVBlockTimer>(new XVBlockTimer(intervalSeconds, std::move(block), repeats));
}

std::shared_ptr<XVBlockTimer> XVBlockTimer::scheduledTimerWithTimeInterval(double intervalSeconds,
                                                                           std::function<void()> block,
                                                                           bool repeats)
{
    auto timer = timerWithTimeInterval(intervalSeconds, std::move(block), repeats);
    timer->schedule();
    return timer;
}

void XVBlockTimer::schedule()
{
    if (!m_valid || m_timer.isActive())
        return;
    m_selfWhileScheduled = shared_from_this();
    m_timer.start();
}

void XVBlockTimer::fire()
{
    if (!m_valid)
        return;
    // Keep the timer alive through the block even if the block drops the last outside reference.
    auto self = shared_from_this();
    if (!m_repeats) {
        m_timer.stop();
        m_valid = false;
    }
    // A copy, since the block may invalidate this timer, which drops m_block.
    if (const auto block = m_block)
        block();
    if (!m_repeats)
        invalidate();
}

void XVBlockTimer::invalidate()
{
    m_valid = false;
    m_timer.stop();
    m_block = nullptr;
    // Deleting ourselves from inside our own timeout is fine: the last reference goes once fire() returns.
    m_selfWhileScheduled.reset();
}
