#pragma once

// The runtime's two virtual machines and the contexts it hands out: which host gets which context, and
// thereby what extensions share.
//
// Usage guide
// -----------
//   // On the runtime queue, for a host (trusted hosts share one context, others get a new one each time):
//   platform::JSContextPtr context = KesJSContexts::contextForHost(host);
//   // On the internal queue, for the program's own built-in modules:
//   platform::JSContextPtr internal = KesJSContexts::contextForHost(nullptr);
//   // Every context of the runtime machine made here has the script globals (KesJSRuntime::extendContext)
//   // before it is returned; the internal context, where only the program's own modules run, stays
//   // bare. The module loader adds what it needs (its module cache) itself.
//
// Host                                  context                                   machine
// none                                  "Internal Shared Context" (one)           internal
// trustedForSharedJSContext()           "Extensions Shared Context" (one)         runtime
// any other                             a new "JS Host: <identifier>" per request runtime
//
// The shared contexts are made on first use and kept for the life of the process; a host's own context
// lives as long as values of it are held. Contexts of the runtime machine are used on the runtime queue
// only, the internal context on the internal queue only (checked in debug builds). The command-line
// harness, which loads its script before any other script work exists, goes through
// KesJSQueues::runSyncOnJSQueue as well: from its own main thread the block runs on that thread anyway.

#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <QString>

#include <functional>
#include <memory>

class KesRuntimeHost;

class KesJSContexts {
public:
    using ContextExtender = std::function<void(const platform::JSContextPtr &context)>;

    KesJSContexts() = delete;

    /// Hosts every context of runtime hosts and the service shims context; released objects go to the
    /// runtime queue.
    static const platform::JSVirtualMachinePtr &runtimeVirtualMachine();
    /// Hosts the internal shared context; released objects go to the internal queue.
    static const platform::JSVirtualMachinePtr &internalVirtualMachine();

    /// A new unnamed context in the machine: inspectable exactly when EnableJSInspection
    /// (KesDeveloperSettings::jsInspectionEnabled) is on now, then, in the runtime machine, given the
    /// script globals (KesJSRuntime::extendContext), or whatever a test's extender installs instead. Run
    /// it on the machine's queue.
    static platform::JSContextPtr
    createContextInVirtualMachine(const platform::JSVirtualMachinePtr &virtualMachine);
    /// See the table above. A null host gives the internal shared context.
    static platform::JSContextPtr contextForHost(const std::shared_ptr<const KesRuntimeHost> &host);
    /// "Service Shims Context" in the runtime machine, made once.
    static platform::JSContextPtr serviceShimsContext();

    /// Returns at once; a full collection of each machine runs when its queue reaches the block.
    static void collectGarbage();

    /// Replaces the script globals with what the extender installs, in every new context of either
    /// machine (tests); null goes back to the script globals.
    static void setContextExtender(ContextExtender extender);
};
