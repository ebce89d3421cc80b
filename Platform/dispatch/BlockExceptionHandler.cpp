/*
 * Keeps one process-wide exception handler behind a mutex and passes it the exception being
 * handled.
 */
#include "Platform/dispatch/BlockExceptionHandler.h"

#include <memory>
#include <mutex>

namespace platform {

namespace {

std::mutex &handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const BlockExceptionHandler> &installedHandler()
{
    static std::shared_ptr<const BlockExceptionHandler> handler;
    return handler;
}

} // namespace

void setBlockExceptionHandler(BlockExceptionHandler handler)
{
    std::lock_guard lock(handlerMutex());
    installedHandler() =
        handler ? std::make_shared<const BlockExceptionHandler>(std::move(handler)) : nullptr;
}

bool reportBlockException(const char *queueLabel)
{
    // This copy keeps the handler alive once the lock is gone. It is called unlocked, so it may
    // itself call setBlockExceptionHandler without deadlock, even though that replaces it.
    std::shared_ptr<const BlockExceptionHandler> handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = installedHandler();
    }
    if (!handler)
        return false;
    (*handler)(std::current_exception(), queueLabel);
    return true;
}

} // namespace platform
