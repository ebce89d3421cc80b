#pragma once

// How the main queue reaches the main thread. The Linux implementation posts to the Qt event loop of
// the main thread; the fake is pumped by hand from a test.

#include <functional>
#include <memory>

namespace platform {

class MainThreadExecutor {
public:
    virtual ~MainThreadExecutor();
    /// Runs the function on the main thread on a later turn of its loop; functions run in posting order.
    virtual void post(std::function<void()> fn) = 0;
    virtual bool isMainThread() const = 0;
};

/// Installs the executor of the main queue (normally once, at start-up). Blocks already queued on the
/// main queue are handed to it.
void setMainThreadExecutor(std::shared_ptr<MainThreadExecutor> executor);
std::shared_ptr<MainThreadExecutor> mainThreadExecutor();
/// Whether the calling thread is the main thread; false while no executor is installed.
bool isMainThread();

} // namespace platform
