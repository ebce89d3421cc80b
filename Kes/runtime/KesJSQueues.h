#pragma once

// The two serial queues all script work runs on, and the rules for waiting on them.
//
// Usage guide
// -----------
//   // From any thread (the main thread included): run on the runtime queue and wait.
//   QString name = KesJSQueues::runSyncOnJSQueue([] { return KesJSContexts::serviceShimsContext()->name();
//   });
//   // Built-in modules: the internal queue (the runtime queue may wait for it, never the reverse).
//   QVariant v = KesJSQueues::runSyncOnInternalJSQueue([] { return QVariant(...); });
//   // Later work of a run: asynchronously.
//   KesJSQueues::jsQueue()->async([] { ... });
//   if (KesIsOnJSQueue()) { ... } // also true inside a block another thread runs synchronously there
//
// Rules (checked in debug builds; a violation is reported through reportInconsistency):
// - Any thread may wait synchronously for either queue.
// - The runtime queue may wait for the internal queue; the internal queue never waits for the runtime
//   queue.
// - Neither queue waits for the main thread (both carry XVWarpToMainSyncForbiddenKey): values that live
//   on the main thread are gathered before work enters a queue, or reached with an asynchronous hop.
// - Contexts of the runtime virtual machine are touched only on the runtime queue, those of the internal
//   machine only on the internal queue (KesJSContexts).

#include "Platform/dispatch/DispatchQueue.h"

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

/// True when the calling code runs on the runtime queue "com.harrowind.kestrix.js-runtime" (also inside a
/// block another thread runs synchronously on it).
bool KesIsOnJSQueue();
/// The same for the internal queue "com.harrowind.kestrix.js-internal".
bool KesIsOnInternalJSQueue();

class KesJSQueues {
public:
    KesJSQueues() = delete;

    /// The runtime queue: extension modules, script functions of a phase, callbacks of timers and
    /// requests, and the release of held script values.
    static const platform::DispatchQueueRef &jsQueue();
    /// The internal queue: the program's own built-in modules.
    static const platform::DispatchQueueRef &internalQueue();

    /// Runs the block at once when already on the runtime queue, else synchronously on it, and returns
    /// its result.
    template <typename F> static auto runSyncOnJSQueue(F &&block) -> std::invoke_result_t<F>
    {
        return runSync(Queue::Runtime, std::forward<F>(block));
    }
    /// The same for the internal queue.
    template <typename F> static auto runSyncOnInternalJSQueue(F &&block) -> std::invoke_result_t<F>
    {
        return runSync(Queue::Internal, std::forward<F>(block));
    }

    /// Stops further blocks from starting on the runtime queue until the balancing resumeFunctions (a
    /// block already running finishes). XMLHttpRequest queues all of a request's callbacks in between.
    static void suspendFunctions();
    static void resumeFunctions();

    /// The number of script functions begun and not yet ended over all live invocations; 0 until the
    /// invocation table installs its counter.
    static unsigned waitingCount();
    static void setWaitingCountProvider(std::function<unsigned()> provider);

    /// Reports a broken rule of the runtime (waiting, queue affinity, reading a held value off its queue):
    /// a line in the program's log and, in debug builds, an assertion failure. Tests replace the handler to
    /// observe reports; an empty handler restores the default.
    static void reportInconsistency(const QString &message);
    static void setInconsistencyHandlerForTesting(std::function<void(const QString &message)> handler);

private:
    enum class Queue { Runtime, Internal };

    /// Checks the waiting rules for a synchronous wait on the queue from here; true when the block must
    /// run inline (already on the queue).
    static bool prepareSyncWait(Queue queue);
    static const platform::DispatchQueueRef &queueFor(Queue queue);

    template <typename F> static auto runSync(Queue queue, F &&block) -> std::invoke_result_t<F>
    {
        using Result = std::invoke_result_t<F>;
        if (prepareSyncWait(queue))
            return block();
        if constexpr (std::is_void_v<Result>) {
            queueFor(queue)->sync([&block] { block(); });
        } else {
            // Outlives the block, so the result is taken after the dispatch returns.
            std::optional<Result> result;
            queueFor(queue)->sync([&block, &result] { result.emplace(block()); });
            return std::move(*result);
        }
    }
};
