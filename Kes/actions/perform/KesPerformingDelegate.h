#pragma once

// What the application does for actions while they are performed: the "working in background" mark, the
// feedback window (spinner, endings, the click that stops an action), an action's settings and the modal
// alerts of missing applications and permissions. The application delegate installs an adapter at
// start-up; tests install fakes. Without one, performing shows nothing and asks nothing (an alert answers
// "Cancel"). Main thread, unless a method says otherwise.

#include "Kes/runtime/KesRuntimeHost.h"

#include <QString>

#include <functional>
#include <memory>

class KesPerformingDelegate {
public:
    virtual ~KesPerformingDelegate();

    virtual void beginServicesWorkInBackground() = 0;
    virtual void endServicesWorkInBackground() = 0;
    /// The spinner, after the "SpinnerDelay" constant when delay is set.
    virtual void startSpinnerWithDelay(bool delay) = 0;
    /// A click on the feedback window runs the block (it stops the running action).
    virtual void setOnSpinnerClickBlock(std::function<void()> block) = 0;
    /// The spinner goes away without a mark.
    virtual void cancelSpinner() = 0;
    /// The feedback window hides at once.
    virtual void cancelSpinnerNow() = 0;
    /// The cross.
    virtual void cancelSpinnerWithError() = 0;
    /// A short text ("Canceled").
    virtual void cancelSpinnerWithMessage(const QString &text) = 0;
    /// The settings of the host's action, marked as needing attention when indicateError is set.
    virtual void showSettingsForRuntimeHost(const KesRuntimeHostPtr &host, bool indicateError) = 0;
    /// Brings the program to the front and asks modally; true for the confirming button.
    virtual bool confirmAlert(const QString &message, const QString &informativeText,
                              const QString &confirmButtonTitle, const QString &cancelButtonTitle) = 0;

    /// The installed delegate; null when none. Any thread.
    static std::shared_ptr<KesPerformingDelegate> shared();
    static void setShared(std::shared_ptr<KesPerformingDelegate> delegate);
};
