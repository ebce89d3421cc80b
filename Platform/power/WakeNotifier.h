#pragma once

// Wake from sleep, as the program's periodic checks want to hear of it. The Linux implementation listens
// to logind's PrepareForSleep(false) on the system bus; where there is no logind (containers) it answers
// that it cannot tell. Tests install the fake and wake it by hand.

#include <functional>
#include <memory>

namespace platform {

class WakeNotifier {
public:
    using Handler = std::function<void()>;

    virtual ~WakeNotifier();
    /// Calls the handler on the main thread after every wake; a token above 0, or 0 when wakes cannot be
    /// observed here. Main thread.
    virtual int addWakeObserver(Handler handler) = 0;
    /// Stops the observer of that token (0 and unknown tokens are ignored). Main thread.
    virtual void removeWakeObserver(int token) = 0;

    /// The installed notifier; the logind implementation until another is installed. Thread-safe.
    static std::shared_ptr<WakeNotifier> shared();
    /// Installs a notifier (nullptr restores the logind implementation). Thread-safe.
    static void setShared(std::shared_ptr<WakeNotifier> notifier);
};

} // namespace platform
