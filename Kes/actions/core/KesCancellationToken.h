#pragma once

// The one-shot stop signal: cancel() marks the token and runs every registered handler once, on the
// cancelling thread and outside the token's lock, so a handler may register handlers or cancel tokens.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KesCancellationToken {
public:
    using Handler = std::function<void()>;

    KesCancellationToken() = default;
    KesCancellationToken(const KesCancellationToken &) = delete;
    KesCancellationToken &operator=(const KesCancellationToken &) = delete;

    /// Marks the token cancelled and runs the handlers registered so far, in registration order. Later
    /// calls run nothing.
    void cancel();
    /// Registers a handler, or runs it at once on the calling thread when the token is already
    /// cancelled. An empty handler is ignored.
    void onCancel(Handler handler);
    /// Readable from any thread without the lock.
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_cancelled{false};
    /// None until the first handler is added, and again after cancellation.
    std::optional<std::vector<Handler>> m_handlers;
};

using KesCancellationTokenPtr = std::shared_ptr<KesCancellationToken>;
