/*
 * Holds one process-wide hook behind a mutex; each run copies the pointer out, then calls it
 * unlocked.
 */
#include "Platform/dispatch/ThreadStartHook.h"

#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex &hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const std::function<void()>> &installedHook()
{
    static std::shared_ptr<const std::function<void()>> hook;
    return hook;
}

} // namespace

void setThreadStartHook(std::function<void()> hook)
{
    std::lock_guard lock(hookMutex());
    installedHook() = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

void runThreadStartHook()
{
    // This reference keeps the function alive if another thread replaces the hook during the call.
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = installedHook();
    }
    if (hook)
        (*hook)();
}

} // namespace platform
