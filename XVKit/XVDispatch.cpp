#include "XVKit/XVDispatch.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/syslog/SystemLog.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace {
const char g_forbiddenKeyStorage = 0;
} // namespace

const void *const XVWarpToMainSyncForbiddenKey = &g_forbiddenKeyStorage;

void XVDispatchBackground(XVBlock block)
{
    platform::DispatchQueue::global(platform::QoS::UserInteractive)->async(std::move(block));
}

void XVDispatchMainAsync(XVBlock block)
{
    platform::DispatchQueue::main()->async(std::move(block));
}

void XVWarpToMain(XVBlock block)
{
    if (platform::isMainThread()) {
        block();
        return;
    }
    platform::DispatchQueue::main()->async(std::move(block));
}

void XVWarpToMainSync(const XVBlock &block)
{
    // The test is on the thread, not the queue: the main thread inside a sync onto another queue still
    // runs the block inline, which is what keeps that case from deadlocking.
    if (platform::isMainThread()) {
        block();
        return;
    }
    if (platform::DispatchQueue::getSpecific(XVWarpToMainSyncForbiddenKey))
        platform::systemLogWrite(QStringLiteral("XVWarpToMainSync called from a queue marked forbidden"));
    platform::DispatchQueue::main()->sync(block);
}

std::int64_t XVDispatchDelayNanoseconds(double delaySeconds)
{
    if (std::isnan(delaySeconds))
        return 0;
    const double ns = std::trunc(delaySeconds * 1'000'000'000.0);
    // Out-of-range conversions are undefined behaviour: clamp first.
    if (ns >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    if (ns <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ns);
}

void XVDispatchMainAfter(XVBlock block, double delaySeconds)
{
    const std::int64_t ns = XVDispatchDelayNanoseconds(delaySeconds);
    platform::DispatchQueue::main()->asyncAfter(std::chrono::nanoseconds(ns > 0 ? ns : 0), std::move(block));
}
