/*
 * Creates the two virtual machines and their contexts, and ties each machine to one queue. New
 * contexts pass through createContextInVirtualMachine, which installs the script globals or a
 * replacement for them; makeNamedContext then adds the name. Machines and shared contexts are
 * function statics on the heap, made on first use and never freed. The extender is the one piece
 * of state that can be replaced later, so it sits behind a mutex.
 */
#include "Kes/runtime/KesJSContexts.h"

#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/shell/core/KesDeveloperSettings.h"

#include "Platform/foundation/StringFormat.h"

#include <mutex>

namespace {

std::mutex g_extenderMutex;
KesJSContexts::ContextExtender g_extender;

// Debug-build check of queue affinity.
void checkOnQueue(bool onQueue, const char *what)
{
#ifndef NDEBUG
    // Only reports: the caller goes on and still gets its context.
    if (!onQueue)
        KesJSQueues::reportInconsistency(platform::format(QStringLiteral("%@ used off its JS queue"), what));
#else
    Q_UNUSED(onQueue);
    Q_UNUSED(what);
#endif
}

platform::JSContextPtr makeNamedContext(const platform::JSVirtualMachinePtr &virtualMachine,
                                        const QString &name)
{
    // The name is set last, so an extender sees the context before it is named.
    platform::JSContextPtr context = KesJSContexts::createContextInVirtualMachine(virtualMachine);
    context->setName(name);
    return context;
}

// A new machine with the watchdog on it from the start, before it has run any script.
const platform::JSVirtualMachinePtr *watched(const platform::DispatchQueueRef &releaseQueue)
{
    // The static in the caller holds a plain pointer to the shared pointer, so no destructor runs
    // for it at exit.
    auto *machine = new platform::JSVirtualMachinePtr(platform::JSVirtualMachine::create(releaseQueue));
    KesJSWatchdog::watch(*machine);
    return machine;
}

} // namespace

const platform::JSVirtualMachinePtr &KesJSContexts::runtimeVirtualMachine()
{
    // Kept for the life of the process, never destroyed at exit (a worker may still run scripts).
    static const platform::JSVirtualMachinePtr *machine = watched(KesJSQueues::jsQueue());
    return *machine;
}

const platform::JSVirtualMachinePtr &KesJSContexts::internalVirtualMachine()
{
    // With no extender set, the comparison in createContextInVirtualMachine calls this too, so
    // making the first runtime context also creates the internal machine.
    static const platform::JSVirtualMachinePtr *machine = watched(KesJSQueues::internalQueue());
    return *machine;
}

platform::JSContextPtr
KesJSContexts::createContextInVirtualMachine(const platform::JSVirtualMachinePtr &virtualMachine)
{
    // Read now: a context keeps the setting it was made with.
    const bool inspectable = KesDeveloperSettings::jsInspectionEnabled();
    platform::JSContextPtr context = platform::JSContext::create(virtualMachine, inspectable);
    ContextExtender extender;
    {
        // Held just for the copy. The extender runs unlocked, because one that made a context
        // itself or called setContextExtender would otherwise deadlock on this non-recursive
        // mutex.
        std::lock_guard lock(g_extenderMutex);
        extender = g_extender;
    }
    if (extender)
        extender(context);
    else if (virtualMachine != internalVirtualMachine())
        KesJSRuntime::sharedInstance().extendContext(context);
    return context;
}

platform::JSContextPtr KesJSContexts::contextForHost(const std::shared_ptr<const KesRuntimeHost> &host)
{
    if (!host) {
        checkOnQueue(KesIsOnInternalJSQueue(), "The internal shared context");
        // Function statics: made once, even if two threads ask at once (the harness's own thread).
        static const platform::JSContextPtr *internal = new platform::JSContextPtr(
            makeNamedContext(internalVirtualMachine(), QStringLiteral("Internal Shared Context")));
        return *internal;
    }
    checkOnQueue(KesIsOnJSQueue(), "A runtime host's context");
    if (host->trustedForSharedJSContext()) {
        // The first trusted host to ask creates it. Later ones get the same context, so globals
        // set by one are visible to the others.
        static const platform::JSContextPtr *shared = new platform::JSContextPtr(
            makeNamedContext(runtimeVirtualMachine(), QStringLiteral("Extensions Shared Context")));
        return *shared;
    }
    // Nothing is cached here: two requests for the same host give two contexts with separate
    // globals.
    return makeNamedContext(runtimeVirtualMachine(),
                            platform::format(QStringLiteral("JS Host: %@"), host->identifier()));
}

platform::JSContextPtr KesJSContexts::serviceShimsContext()
{
    checkOnQueue(KesIsOnJSQueue(), "The service shims context");
    static const platform::JSContextPtr *context = new platform::JSContextPtr(
        makeNamedContext(runtimeVirtualMachine(), QStringLiteral("Service Shims Context")));
    return *context;
}

void KesJSContexts::collectGarbage()
{
    // Each collection is posted to the queue that owns the machine, so it takes its turn with the
    // scripts there.
    KesJSQueues::jsQueue()->async([] { runtimeVirtualMachine()->collectGarbage(); });
    KesJSQueues::internalQueue()->async([] { internalVirtualMachine()->collectGarbage(); });
}

void KesJSContexts::setContextExtender(ContextExtender extender)
{
    // Affects contexts made from now on; shared contexts that already exist keep what they were
    // given.
    std::lock_guard lock(g_extenderMutex);
    g_extender = std::move(extender);
}
