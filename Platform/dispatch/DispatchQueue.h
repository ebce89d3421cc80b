#pragma once

// Our stand-in for the system's dispatch queues: a main queue bound to the main thread's event loop,
// global concurrent queues by quality-of-service class, and labelled serial or concurrent queues that
// target other queues. Standard library only, so that it can be tested under ThreadSanitizer alone.
//
// Semantics callers rely on:
// - A serial queue never runs two blocks at once; blocks run in the order they were queued. A queue that
//   targets a serial queue is serialised with everything else on that target.
// - sync() runs the block on the calling thread once the queue has reached it (the main queue is the
//   exception: its blocks always run on the main thread). While the block runs, getSpecific() and
//   isCurrent() see the queue passed to sync() (and its targets), not the caller's queue.
// - suspend() stops blocks that have not started from starting until a balanced resume(); a block that
//   is running finishes.
// - asyncAfter() queues the block no earlier than the delay from now.
// - A block that throws does not stop its queue or its worker: the exception is reported on stderr (or
//   handed to the handler of BlockExceptionHandler.h) and the queue carries on. sync() instead rethrows
//   the block's exception to its caller.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using DispatchBlock = std::function<void()>;

enum class QoS { Background, Utility, Default, UserInitiated, UserInteractive };

class DispatchQueue;
using DispatchQueueRef = std::shared_ptr<DispatchQueue>;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Serial, Concurrent };

    /// The queue whose blocks run on the main thread, one at a time, through the installed
    /// MainThreadExecutor. Blocks queued before an executor is installed wait for it.
    static DispatchQueueRef main();
    /// The process-wide concurrent queue of a quality-of-service class (an elastic thread pool).
    static DispatchQueueRef global(QoS qos = QoS::Default);
    /// A new queue. Without a target it targets global(QoS::Default).
    static DispatchQueueRef create(std::string label, Kind kind = Kind::Serial,
                                   DispatchQueueRef target = nullptr);

    virtual ~DispatchQueue();

    const std::string &label() const;
    Kind kind() const;
    bool isMain() const;
    bool isGlobal() const;
    DispatchQueueRef target() const;
    /// Changes the target for blocks that start after the call. A cycle of targets is refused (logged
    /// to stderr, target unchanged). Global queues and the main queue have no target.
    void setTarget(DispatchQueueRef target);

    void async(DispatchBlock block);
    /// Runs the block and returns after it finished (see the class comment for where it runs).
    /// sync() onto the main queue from the main thread runs the block inline. So does sync() onto a
    /// queue the calling thread is already running a block of (directly or through a queue that targets
    /// it), where waiting would never end.
    void sync(const DispatchBlock &block);
    void asyncAfter(std::chrono::nanoseconds delay, DispatchBlock block);

    /// Global queues cannot be suspended (the call is logged and ignored).
    void suspend();
    /// An unbalanced resume is ignored (and logged to stderr).
    void resume();

    /// Queue-specific values: any non-null pointer under a key. The queue does not own the value.
    void setSpecific(const void *key, void *value);
    /// The value under the key on this queue alone.
    void *specific(const void *key) const;
    /// The value under the key on the queue the calling thread is running a block of, or on the first
    /// of that queue's targets that has one; null outside any queue.
    static void *getSpecific(const void *key);
    /// Whether the calling thread is running a block of this queue, directly, through a queue that
    /// targets it, or inside a sync() onto it.
    bool isCurrent() const;

    struct Impl;

private:
    explicit DispatchQueue(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
    friend struct Impl;
};

/// A counting semaphore. Copies share one semaphore.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    /// Decrements, waiting while the count is zero; false when the timeout passed first.
    bool wait(std::optional<std::chrono::nanoseconds> timeout = std::nullopt) const;
    /// Increments; true when a waiter was woken.
    bool signal() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

/// A group of outstanding work. Copies share one group.
class DispatchGroup {
public:
    DispatchGroup();
    void enter() const;
    void leave() const;
    /// Waits until the group is empty; false when the timeout passed first.
    bool wait(std::optional<std::chrono::nanoseconds> timeout = std::nullopt) const;
    /// Queues the block on the queue once the group is empty (at once when it is empty now).
    void notify(const DispatchQueueRef &queue, DispatchBlock block) const;
    /// async() on the queue with enter() before and leave() after the block.
    void async(const DispatchQueueRef &queue, DispatchBlock block) const;

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace platform
