#pragma once

// The frames script work runs in, callbacks scheduled as continuations of a frame, termination of runs
// with their timers, and the script timers themselves.
//
// Usage guide
// -----------
//   KesJSRuntime &runtime = KesJSRuntime::sharedInstance();
//   runtime.withFrame(frame, [&] { ... script work, KesCurrentRuntimeHost() is frame->host() ... });
//   runtime.scheduleCallback(function, arguments, QStringLiteral("callback for x"), frame);
//   runtime.terminateInvocation(invocation, KesExecutionResult::stopped(), QStringLiteral("stopped by
//   user"));
//   // Every context the script core makes (KesJSContexts) gets the script globals, in this order: util,
//   // pasteboard (installed by the script API layer, KesEventScriptObjects), the four timers,
//   // TextEncoder and TextDecoder (native), the shim script "_shims.js.lzfse" (Blob, URL,
//   // URLSearchParams, atob, btoa, console), $, XMLHttpRequest and RichString.
//   runtime.extendContext(context);
//
// Timers are Qt timers owned by the main thread, so they fire inside menus and modal loops; setting or
// clearing one on the script queue only records it and hops to the main thread to start or stop it.
// Clearing a timer only works from the run that set it; negative and not-a-number delays count as 0,
// repeating intervals fire no faster than kMinimumIntervalMs; a wrapped identifier skips identifiers
// still in use. Locks: the timer table's own, never held while an invocation's lock is taken.

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Platform/javascript/JSCall.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"

#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

class KesJSRef;

class KesJSRuntime {
public:
    /// The shortest period of a repeating timer: an interval of 0 would spin the main thread.
    static constexpr std::chrono::milliseconds kMinimumIntervalMs{4};

    /// Made on first use and kept for the life of the process; also installs the runtime's hooks into the
    /// queues (waiting count) and the module loader (the frame's `kestrix` object).
    static KesJSRuntime &sharedInstance();
    KesJSRuntime(const KesJSRuntime &) = delete;
    KesJSRuntime &operator=(const KesJSRuntime &) = delete;

    /// Runs the block with the frame innermost on this thread; while a script context is current, its
    /// global `kestrix` is the frame's methods object. Stack and `kestrix` are restored also when the
    /// block throws.
    template <typename F>
    auto withFrame(const KesRuntimeFramePtr &frame, F &&block) -> std::invoke_result_t<F>
    {
        FrameScope scope(frame);
        return block();
    }

    KesRuntimeFramePtr currentFrame() const;
    KesRuntimeHostPtr currentRuntimeHost() const;
    KesRuntimeInvocationStatePtr currentState() const;
    KesRuntimePhase currentRuntimePhase() const;
    bool allowsAsyncGlobals() const;
    bool allowsNetworkRequests() const;

    /// Runs the function later on the script queue as a continuation of the frame, under the debug name;
    /// shouldRun, when given, is asked just before and may drop the call.
    /// Nothing for an empty function or a terminated run. A frame without a host throws "Internal error:
    /// No current runtime host" into the current script (false is returned then).
    bool scheduleCallback(const std::shared_ptr<KesJSRef> &function,
                          const std::shared_ptr<KesJSRef> &arguments, const QString &debugName,
                          const KesRuntimeFramePtr &frame, std::function<bool()> shouldRun = {});
    /// The same with the current frame; without one throws "Internal error: No current runtime frame".
    bool scheduleCallback(const std::shared_ptr<KesJSRef> &function,
                          const std::shared_ptr<KesJSRef> &arguments, const QString &debugName);

    /// Completes the run at once with the result (unless it completed already) and, in every case, stops
    /// its timers on the main thread.
    void terminateInvocation(const KesRuntimeInvocationPtr &invocation, const KesExecutionResultPtr &result,
                             const QString &debugStr);

    /// Whether asynchronous script work is pending anywhere: a timer, a function waiting in a live run, or
    /// work reported by an installed provider (requests, sign-in).
    bool async() const;
    /// Adds a source of pending work for async() (requests, sign-in); called from any thread.
    void addAsyncWorkProvider(std::function<bool()> provider);
    /// Adds work that terminateInvocation runs at once on its calling thread (requests abort there).
    void addTerminationObserver(std::function<void(const KesRuntimeInvocationPtr &invocation)> observer);

    /// The bodies of setTimeout/setInterval and clearTimeout/clearInterval, on the script queue.
    platform::JSValue setTimeoutImpl(const platform::JSCall &call, bool repeats);
    platform::JSValue clearTimeoutImpl(const platform::JSCall &call);
    static void installTimerGlobals(const platform::JSContextPtr &context);

    using GlobalInstaller = std::function<void(const platform::JSContextPtr &context)>;
    /// Installs the script globals, in the order above. On the context's queue.
    void extendContext(const platform::JSContextPtr &context);
    /// Evaluates one LZFSE-compressed shim script of the main bundle's resources in the context (each file
    /// is read once); a missing or undecodable one is logged ("Failed to decompress %@!: %@") and
    /// skipped, as is one that throws. False then.
    bool evaluateShimsResource(const QString &resourceName, const platform::JSContextPtr &context);
    /// The `pasteboard` global lives above the runtime (it reaches the clipboard helper); its layer
    /// installs it here once at start-up. Without one, contexts have no `pasteboard`.
    static void setPasteboardInstaller(GlobalInstaller installer);
    static constexpr const char *kShimsResourceName = "_shims.js.lzfse";
    /// Only for systems older than the one this port behaves as (26.0.0): never evaluated here.
    static constexpr const char *kCompatShimsResourceName = "_shims_compat.js.lzfse";

    /// Armed or pending timers (records in the table).
    int timerCount() const;
    /// The delay a recorded timer was set with, after the mending of its argument; -1 when none is.
    double timerDelayMs(quint32 identifier) const;
    void setLastTimerIdentifierForTesting(quint32 identifier);

private:
    struct Timer;
    using TimerPtr = std::shared_ptr<Timer>;

    class FrameScope {
    public:
        explicit FrameScope(const KesRuntimeFramePtr &frame);
        ~FrameScope();
        FrameScope(const FrameScope &) = delete;
        FrameScope &operator=(const FrameScope &) = delete;

    private:
        platform::JSContextPtr m_context;
        platform::JSValue m_savedMethods;
    };

    KesJSRuntime();
    static std::vector<KesRuntimeFramePtr> &frameStack();
    /// Main thread: starts the record's Qt timer unless it was cleared meanwhile.
    void arm(const TimerPtr &timer);
    void fire(const TimerPtr &timer);
    /// Main thread.
    static void stop(const TimerPtr &timer);
    quint32 nextIdentifierLocked();

    mutable std::mutex m_timersMutex;
    QMap<quint32, TimerPtr> m_timers;
    quint32 m_lastIdentifier = 0;
    std::vector<std::function<bool()>> m_asyncWorkProviders;
    std::vector<std::function<void(const KesRuntimeInvocationPtr &)>> m_terminationObservers;
};
