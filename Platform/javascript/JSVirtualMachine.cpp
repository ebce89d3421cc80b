#include "Platform/javascript/JSVirtualMachine.h"

#include "Platform/javascript/JSEngineInternal.h"

#include <jsc/jsc.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform {

namespace {

void setOptionUnlessInEnvironment(const char *name, bool value)
{
    if (std::getenv((std::string("JSC_") + name).c_str()))
        return;
    if (!jsc_options_set_boolean(name, value ? TRUE : FALSE))
        qWarning("The script engine has no option %s", name);
}

} // namespace

JSVirtualMachinePtr JSVirtualMachine::create(DispatchQueueRef releaseQueue)
{
    // The engine's options are read once, when its first machine is made. They are set through its API,
    // not the environment, which every program the user starts from here would inherit (a browser built
    // on the same engine among them). An option the environment sets already is left as it is.
    // - By default the engine ends a script running in compiled code by suspending the thread with a
    //   signal and patching the code; on a thread whose suspension never completes (the main thread of the
    //   running program, which runs the blocks it waits for on a script queue itself) the termination check
    //   is then never asked and the script runs on for good. Code that polls at loop heads and calls
    //   reaches the check on every thread.
    // - The scripts are short calls, one round on each selection; the compilers rarely pay off for them
    //   (the TypeScript compiler, the longest script the program runs, takes about 4% longer without them)
    //   and keep about 15 MB resident in their code and their executable memory, which is writable too.
    //   The interpreter runs every script.
    static std::once_flag options;
    std::call_once(options, [] {
        setOptionUnlessInEnvironment("usePollingTraps", true);
        setOptionUnlessInEnvironment("useJIT", false);
    });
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
