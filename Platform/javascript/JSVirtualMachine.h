#pragma once

// The script engine, as the runtime sees it: virtual machines (JSVirtualMachine), contexts in them
// (JSContext), values (JSValue), native functions (JSCall) and native classes (JSNativeClass). One
// implementation, on the system JavaScriptCore (its C API is used in Platform/javascript only); there is
// no fake engine, because what callers rely on (garbage collection, exceptions, conversions, promise
// jobs) is the engine's own behaviour, so tests run the real one.
//
// Usage guide
// -----------
//   auto vm = platform::JSVirtualMachine::create(queue); // queue: where finalized native objects go
//   auto context = platform::JSContext::create(vm);
//   context->setName(QStringLiteral("Example"));
//   context->clearException();
//   platform::JSValue result = context->evaluateScript(source, QStringLiteral("file:///x.js"));
//   if (context->hasException()) { ... context->exception().toString() ... }
//   platform::JSValue fn = context->makeFunction(QStringLiteral("print"), [](const platform::JSCall &call) {
//       qDebug() << call.argument(0).toString();
//       return call.context()->undefinedValue();        // or call.throwError(QStringLiteral("..."))
//   });
//   context->globalObject().setProperty(QStringLiteral("print"), fn);
//
// Rules:
// - A machine and all its contexts and values are used by one thread at a time: the runtime gives each
//   machine a serial queue. Values never cross machines; an object never crosses contexts (the layer
//   refuses it, logs, and passes undefined), since unsigned extensions get a context of their own next to
//   the shared one and a foreign object would give them its global object.
// - The engine keeps no exception handler: a call made from native code that throws leaves the exception
//   in the context's exception slot (JSContext::exception) and returns undefined. Callers clear the slot
//   before a call and read it after. Inside a native function, an exception set in the slot is thrown into
//   the calling script when the function returns.
// - JSValue protects its value from the collector and keeps its context alive; hold one only as long as
//   needed and never capture a JSValue in a native closure of the same context (the cycle is never
//   collected).
// - Finalizers of native objects may run on whichever thread the collector sweeps on: they only hand the
//   native reference to the machine's release queue, where it is dropped.
// - Garbage collection suspends the machine's other threads with a signal (SIGUSR1 unless
//   JSC_SIGNAL_FOR_GC names another); the program must not use that signal. Under gdb:
//   "handle SIGUSR1 nostop noprint".

#include "Platform/dispatch/DispatchQueue.h"

#include <functional>
#include <memory>
#include <mutex>

struct OpaqueJSContext;
struct OpaqueJSContextGroup;

namespace platform {

class JSVirtualMachine;
using JSVirtualMachinePtr = std::shared_ptr<JSVirtualMachine>;

/// One engine context group: its contexts share a heap and may share primitive values; nothing of it
/// reaches another machine.
class JSVirtualMachine : public std::enable_shared_from_this<JSVirtualMachine> {
public:
    /// A new machine. Native objects finalized by its collector are released with a block on
    /// releaseQueue (at once, on the finalizing thread, when it is null).
    static JSVirtualMachinePtr create(DispatchQueueRef releaseQueue = nullptr);
    ~JSVirtualMachine();
    JSVirtualMachine(const JSVirtualMachine &) = delete;
    JSVirtualMachine &operator=(const JSVirtualMachine &) = delete;

    const DispatchQueueRef &releaseQueue() const { return m_releaseQueue; }

    /// A full, synchronous collection of the whole machine through a throwaway context; finalizers of
    /// unreachable native objects have run (their releases are queued) when it returns.
    void collectGarbage();
    /// The engine's own hint (JSGarbageCollect): it notes that much garbage may exist and collects later,
    /// when allocation asks for it. Cheap; collects nothing now.
    void hintGarbageCollection();

    /// Asked on the thread that runs a script of this machine, about every interval seconds of that
    /// thread's CPU time while the script runs without returning to native code (a loop, a tail-calling
    /// recursion, an allocation spree). True ends the script: the engine unwinds it with an exception no
    /// script can catch, and the native call that entered the machine returns with that exception in the
    /// context's slot. The machine stays usable. Install it before the machine runs scripts; a second call
    /// replaces the check, an empty check removes it.
    using TerminationCheck = std::function<bool()>;
    void setTerminationCheck(double intervalSeconds, TerminationCheck check);
    /// Asks the check now, on the calling thread; false without one. The engine asks only while one entry
    /// into the machine runs long, so native code that enters it many times over (a conversion reading
    /// member after member) asks between entries.
    bool shouldTerminateNow();

    /// The signal the engine suspends threads with while it scans their stacks.
    static int garbageCollectionSuspendSignal();

    /// The engine's handle; for the layer's own files only.
    const OpaqueJSContextGroup *groupRef() const { return m_group; }

private:
    friend struct JSEngineAccess;
    JSVirtualMachine(const OpaqueJSContextGroup *group, DispatchQueueRef releaseQueue);

    static bool shouldTerminate(const OpaqueJSContext *context, void *machine);

    const OpaqueJSContextGroup *m_group;
    DispatchQueueRef m_releaseQueue;
    std::mutex m_checkMutex;
    TerminationCheck m_check;
    double m_checkInterval = 0;
};

} // namespace platform
