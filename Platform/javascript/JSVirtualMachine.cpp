#include "Platform/javascript/JSVirtualMachine.h"

#include "Platform/javascript/JSEngineInternal.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>

namespace platform {

JSVirtualMachinePtr JSVirtualMachine::create(DispatchQueueRef releaseQueue)
{
    // The engine's options are read once, when its first machine is made. By default it ends a script
    // running in compiled code by suspending the thread with a signal and patching the code; on a thread
    // whose suspension never completes (the main thread of the running program, which runs the blocks it
    // waits for on a script queue itself) the termination check is then never asked and the script runs on
    // for good. Compiled code that polls at loop heads and calls reaches the check on every thread. An
    // option the environment sets already is left as it is.
    static std::once_flag options;
    std::call_once(options, [] { ::setenv("JSC_usePollingTraps", "true", 0); });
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
    // Contexts may outlive this object and keep the group: its callback must not reach a freed machine.
    bool hadCheck = false;
    {
        std::lock_guard lock(m_checkMutex);
        hadCheck = static_cast<bool>(m_check);
        m_check = nullptr;
    }
    if (hadCheck)
        JSContextGroupClearExecutionTimeLimit(m_group);
    JSContextGroupRelease(m_group);
}

void JSVirtualMachine::setTerminationCheck(double intervalSeconds, TerminationCheck check)
{
    // The engine calls the check holding its lock, so its own calls here are made without the mutex.
    const bool install = static_cast<bool>(check);
    {
        std::lock_guard lock(m_checkMutex);
        m_check = std::move(check);
        m_checkInterval = intervalSeconds;
    }
    if (install)
        JSContextGroupSetExecutionTimeLimit(m_group, intervalSeconds, &JSVirtualMachine::shouldTerminate,
                                            this);
    else
        JSContextGroupClearExecutionTimeLimit(m_group);
}

bool JSVirtualMachine::shouldTerminate(const OpaqueJSContext *, void *machine)
{
    auto *self = static_cast<JSVirtualMachine *>(machine);
    TerminationCheck check;
    double interval = 0;
    {
        std::lock_guard lock(self->m_checkMutex);
        check = self->m_check;
        interval = self->m_checkInterval;
    }
    if (!check)
        return false;
    if (check())
        return true;
    // The engine asks once per entry into the machine; set again, it asks after another interval.
    JSContextGroupSetExecutionTimeLimit(self->m_group, interval, &JSVirtualMachine::shouldTerminate, self);
    return false;
}

bool JSVirtualMachine::shouldTerminateNow()
{
    TerminationCheck check;
    {
        std::lock_guard lock(m_checkMutex);
        check = m_check;
    }
    return check && check();
}

void JSVirtualMachine::collectGarbage()
{
    JSGlobalContextRef context = JSGlobalContextCreateInGroup(m_group, nullptr);
    JSSynchronousGarbageCollectForDebugging(context);
    JSGlobalContextRelease(context);
}

namespace {

// The engine's C API has no way to drop compiled code; the library exports the C++ entry points its own
// memory-pressure handling uses. They are looked up by name, so an engine built without them (or with
// other signatures' names) is simply not asked. A context group is the engine's VM object.
struct CodeRelease {
    using LockHolderConstruct = void (*)(void *holder, void *vm);
    using LockHolderDestruct = void (*)(void *holder);
    using DeleteAllCode = void (*)(void *vm, int effort);
    LockHolderConstruct lock = nullptr;
    LockHolderDestruct unlock = nullptr;
    DeleteAllCode deleteAllCode = nullptr;
    void (*releaseFreeMemory)() = nullptr;
    JSObjectRef (*memoryStatistics)(JSContextRef context) = nullptr;
};

const CodeRelease &codeRelease()
{
    static const CodeRelease entries = [] {
        CodeRelease found;
        found.lock = reinterpret_cast<CodeRelease::LockHolderConstruct>(
            ::dlsym(RTLD_DEFAULT, "_ZN3JSC12JSLockHolderC1EPNS_2VME"));
        found.unlock = reinterpret_cast<CodeRelease::LockHolderDestruct>(
            ::dlsym(RTLD_DEFAULT, "_ZN3JSC12JSLockHolderD1Ev"));
        found.deleteAllCode = reinterpret_cast<CodeRelease::DeleteAllCode>(
            ::dlsym(RTLD_DEFAULT, "_ZN3JSC2VM13deleteAllCodeENS_19DeleteAllCodeEffortE"));
        found.releaseFreeMemory =
            reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "_ZN3WTF27releaseFastMallocFreeMemoryEv"));
        found.memoryStatistics = reinterpret_cast<JSObjectRef (*)(JSContextRef)>(
            ::dlsym(RTLD_DEFAULT, "JSGetMemoryUsageStatistics"));
        return found;
    }();
    return entries;
}

} // namespace

bool JSVirtualMachine::releaseCompiledCode()
{
    const CodeRelease &entries = codeRelease();
    if (!entries.lock || !entries.unlock || !entries.deleteAllCode)
        return false;
    void *vm = const_cast<OpaqueJSContextGroup *>(m_group);
    // The lock holder is one reference to the VM; with the lock held and no script running, the engine
    // drops the code at once rather than when the running script returns.
    alignas(void *) unsigned char holder[sizeof(void *)];
    entries.lock(holder, vm);
    entries.deleteAllCode(vm, 1); // DeleteAllCodeIfNotCollecting
    entries.unlock(holder);
    return true;
}

qint64 JSVirtualMachine::heapBytes()
{
    const auto statistics = codeRelease().memoryStatistics;
    if (!statistics)
        return -1;
    JSGlobalContextRef context = JSGlobalContextCreateInGroup(m_group, nullptr);
    qint64 bytes = -1;
    if (JSObjectRef object = statistics(context)) {
        JSStringRef name = JSStringCreateWithUTF8CString("heapSize");
        const JSValueRef value = JSObjectGetProperty(context, object, name, nullptr);
        JSStringRelease(name);
        if (value && JSValueIsNumber(context, value))
            bytes = qint64(JSValueToNumber(context, value, nullptr));
    }
    JSGlobalContextRelease(context);
    return bytes;
}

void JSVirtualMachine::releaseFreeEngineMemory()
{
    if (const auto release = codeRelease().releaseFreeMemory)
        release();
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
