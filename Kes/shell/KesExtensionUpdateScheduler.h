#pragma once

// When the extension updater checks: 2 s after launch, every 1800 s and after each wake from sleep.
// Scheduling again replaces the timer and the wake observer, so there is never more than one of each.

#include "Kes/extensions/KesExtensionUpdating.h"

#include "Platform/power/WakeNotifier.h"

#include <QTimer>

#include <memory>

class KesExtensionUpdateScheduler {
public:
    static constexpr double FirstCheckDelaySeconds = 2;
    static constexpr int CheckIntervalMs = 1800 * 1000;

    KesExtensionUpdateScheduler(std::weak_ptr<KesExtensionUpdating> updater,
                                std::shared_ptr<platform::WakeNotifier> wakeNotifier);
    ~KesExtensionUpdateScheduler();
    KesExtensionUpdateScheduler(const KesExtensionUpdateScheduler &) = delete;
    KesExtensionUpdateScheduler &operator=(const KesExtensionUpdateScheduler &) = delete;

    void scheduleExtensionUpdateChecks();
    void systemDidWake();

    /// The repeating timer; null before the first scheduling.
    const QTimer *extensionUpdateTimer() const { return m_timer.get(); }
    /// Whether wakes reach the updater (false where the system cannot tell).
    bool observesWakes() const { return m_wakeToken != 0; }

private:
    void check();

    std::weak_ptr<KesExtensionUpdating> m_updater;
    std::shared_ptr<platform::WakeNotifier> m_wakeNotifier;
    std::unique_ptr<QTimer> m_timer;
    int m_wakeToken = 0;
    std::shared_ptr<KesExtensionUpdateScheduler *> m_self;
};
