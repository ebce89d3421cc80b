#pragma once

// The feedback window's control while an action runs: the spinner after a delay, the endings (tick,
// cross, text, fade, immediate hide), the click that stops the action, and the "working in background"
// mark that holds off new selections and the summon shortcut.
//
// The methods may be called from any thread. The state (spinner active, cancelled, click block) is kept
// under one recursive lock, held for the state alone; the window is touched only on the main thread and
// outside the lock: a call from another thread queues its window work on the main queue, so nothing waits
// for the main thread under the lock. The click block also runs after the lock is released, so it may
// call back in or wait for a thread that takes the lock.

#include "Kes/shell/KesSpinnerWindowing.h"

#include <QRectF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class KesSpinnerControl {
public:
    struct Sources {
        /// The frame of the popup button pressed last; empty when there is no display.
        std::function<QRectF()> lastClickedButtonFrame;
        /// The popup's button height in points.
        std::function<double()> buttonHeight;
        /// The configuration constant SpinnerDelay, in seconds.
        std::function<double()> spinnerDelay;
    };

    KesSpinnerControl(std::shared_ptr<KesSpinnerWindowing> window, Sources sources);
    ~KesSpinnerControl();
    KesSpinnerControl(const KesSpinnerControl &) = delete;
    KesSpinnerControl &operator=(const KesSpinnerControl &) = delete;

    void startSpinnerWithDelay(bool delay);
    /// Ends with a quick fade; does nothing once the feedback has ended, so an earlier ending's message
    /// keeps its time.
    void cancelSpinner();
    void cancelSpinnerNow();
    /// Ends by showing the icon and/or text, fading after the time-out when it is above 0.
    void cancelSpinnerWithMessage(const QString &text, const QString &imageName, double timeoutSeconds);
    void cancelSpinnerWithSuccess();
    void cancelSpinnerWithError();
    void cancelSpinnerWithMessage(const QString &text);

    void setOnSpinnerClickBlock(std::function<void()> block);
    void clearClickBlock();
    /// The window's delegate call.
    void spinnerWindowWasClicked();
    /// Places the window on the last pressed button. Main thread.
    void setSpinnerGeometry();

    void beginServicesWorkInBackground() { m_servicesWorkingInBackground = true; }
    void endServicesWorkInBackground() { m_servicesWorkingInBackground = false; }
    bool servicesWorkingInBackground() const { return m_servicesWorkingInBackground; }

    bool spinnerActive() const;
    bool spinnerCancelled() const;
    bool hasClickBlock() const;

private:
    using Lock = std::lock_guard<std::recursive_mutex>;
    /// Runs window work now on the main thread, else queues it there.
    void onMain(std::function<void(KesSpinnerWindowing &)> work);
    void endLocked();
    void endWith(const QString &text, const QString &imageName, double timeoutSeconds, bool shake);

    std::shared_ptr<KesSpinnerWindowing> m_window;
    Sources m_sources;
    mutable std::recursive_mutex m_lock;
    bool m_spinnerActive = false;
    bool m_spinnerCancelled = false;
    std::function<void()> m_onSpinnerClickBlock;
    std::atomic<bool> m_servicesWorkingInBackground{false};
    // Delayed and queued window work holds this weakly, so that it is skipped once the control is gone.
    std::shared_ptr<KesSpinnerControl *> m_self;
};
