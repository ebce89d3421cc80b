#include "Platform/dispatch/MainThreadExecutor.h"

#include "Platform/dispatch/DispatchInternal.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

// Leaked so that a worker reaching the main queue during static destruction still finds them.
std::mutex &executorMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<MainThreadExecutor> &executorSlot()
{
    static auto *slot = new std::shared_ptr<MainThreadExecutor>;
    return *slot;
}

} // namespace

MainThreadExecutor::~MainThreadExecutor() = default;

void setMainThreadExecutor(std::shared_ptr<MainThreadExecutor> executor)
{
    std::shared_ptr<MainThreadExecutor> previous;
    {
        std::lock_guard lock(executorMutex());
        previous = std::exchange(executorSlot(), std::move(executor));
    }
    detail::mainThreadExecutorChanged();
    // The previous executor (and anything it still holds) goes away here, outside the lock.
}

std::shared_ptr<MainThreadExecutor> mainThreadExecutor()
{
    std::lock_guard lock(executorMutex());
    return executorSlot();
}

bool isMainThread()
{
    const std::shared_ptr<MainThreadExecutor> executor = mainThreadExecutor();
    return executor && executor->isMainThread();
}

} // namespace platform
