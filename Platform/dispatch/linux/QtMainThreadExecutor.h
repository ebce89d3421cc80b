#pragma once

// The main queue's way onto the Qt event loop: functions are posted as queued invocations on the
// application object, so they run on its thread in posting order. Install it once the
// QCoreApplication exists.

#include "Platform/dispatch/MainThreadExecutor.h"

#include <functional>

namespace platform {

class QtMainThreadExecutor : public MainThreadExecutor {
public:
    void post(std::function<void()> fn) override;
    bool isMainThread() const override;
};

} // namespace platform
