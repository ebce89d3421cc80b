#pragma once

// The dispatch functions the whole program uses to move work to or off the main thread.

#include <cstdint>
#include <functional>

using XVBlock = std::function<void()>;

/// Queue-specific key marking queues from which a synchronous hop to the main thread is forbidden (the
/// main thread may be waiting on them). Any non-null value under it marks the queue.
extern const void *const XVWarpToMainSyncForbiddenKey;

/// Queues the block on the user-interactive global concurrent queue.
void XVDispatchBackground(XVBlock block);
/// Queues the block on the main queue, also when called on the main thread.
void XVDispatchMainAsync(XVBlock block);
/// Runs the block at once on the main thread, else queues it on the main queue.
void XVWarpToMain(XVBlock block);
/// Runs the block at once on the main thread (also inside a block that the main thread runs synchronously
/// on another queue), else runs it on the main queue and returns when it finished. From a queue that
/// carries XVWarpToMainSyncForbiddenKey (or targets one that does) it also writes a line to the system log.
void XVWarpToMainSync(const XVBlock &block);
/// Queues the block on the main queue after the delay; 0 or less runs it on a later turn.
void XVDispatchMainAfter(XVBlock block, double delaySeconds);

/// The delay in whole nanoseconds: seconds times 1e9, truncated toward zero.
std::int64_t XVDispatchDelayNanoseconds(double delaySeconds);
