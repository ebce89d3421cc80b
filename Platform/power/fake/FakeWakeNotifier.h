#pragma once

// Wakes that tests play by hand; it counts the observers, so a test can tell a second subscription.

#include "Platform/foundation/HandlerList.h"
#include "Platform/power/WakeNotifier.h"

namespace platform {

class FakeWakeNotifier final : public WakeNotifier {
public:
    int addWakeObserver(Handler handler) override;
    void removeWakeObserver(int token) override;

    /// The machine wakes: every observer's handler runs.
    void wake();
    int observerCount() const { return m_handlers.count(); }
    /// Answers as a system without logind does: no observer is added.
    void setAvailable(bool available) { m_available = available; }

private:
    HandlerList m_handlers;
    bool m_available = true;
};

} // namespace platform
