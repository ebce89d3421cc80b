#include "Kes/actions/perform/KesPerformingDelegate.h"

#include <mutex>

namespace {

std::mutex &delegateMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KesPerformingDelegate> &installedDelegate()
{
    static auto *delegate = new std::shared_ptr<KesPerformingDelegate>;
    return *delegate;
}

} // namespace

KesPerformingDelegate::~KesPerformingDelegate() = default;

std::shared_ptr<KesPerformingDelegate> KesPerformingDelegate::shared()
{
    std::lock_guard lock(delegateMutex());
    return installedDelegate();
}

void KesPerformingDelegate::setShared(std::shared_ptr<KesPerformingDelegate> delegate)
{
    std::lock_guard lock(delegateMutex());
    installedDelegate() = std::move(delegate);
}
