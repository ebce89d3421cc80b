#include "Platform/javascript/JSVirtualMachine.h"

#include "Platform/javascript/JSEngineInternal.h"

#include <csignal>
#include <cstdlib>
#include <thread>

namespace platform {

JSVirtualMachinePtr JSVirtualMachine::create(DispatchQueueRef releaseQueue)
{
    // The engine ties a machine's timers to the run loop of the thread that makes it. Made on a thread of
    // its own, the machine's timers never fire on the main thread (whose GLib loop Qt runs), where they
    // would wait for the machine's lock behind long scripts; it collects when allocation asks for it and
    // when collectGarbage() is called.
    JSContextGroupRef group = nullptr;
    std::thread maker([&group] { group = JSContextGroupCreate(); });
    maker.join();
    return JSVirtualMachinePtr(new JSVirtualMachine(group, std::move(releaseQueue)));
}

JSVirtualMachine::JSVirtualMachine(const OpaqueJSContextGroup *group, DispatchQueueRef releaseQueue)
    : m_group(group), m_releaseQueue(std::move(releaseQueue))
{}

JSVirtualMachine::~JSVirtualMachine()
{
    JSContextGroupRelease(m_group);
}

void JSVirtualMachine::collectGarbage()
{
    JSGlobalContextRef context = JSGlobalContextCreateInGroup(m_group, nullptr);
    JSSynchronousGarbageCollectForDebugging(context);
    JSGlobalContextRelease(context);
}

void JSVirtualMachine::hintGarbageCollection()
{
    JSGlobalContextRef context = JSGlobalContextCreateInGroup(m_group, nullptr);
    JSGarbageCollect(context);
    JSGlobalContextRelease(context);
}

int JSVirtualMachine::garbageCollectionSuspendSignal()
{
    // The engine's own rule: JSC_SIGNAL_FOR_GC when it names a usable signal, else SIGUSR1.
    if (const char *value = std::getenv("JSC_SIGNAL_FOR_GC")) {
        char *end = nullptr;
        const long number = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && number > 0 && number < NSIG)
            return static_cast<int>(number);
    }
    return SIGUSR1;
}

} // namespace platform
