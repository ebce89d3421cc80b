#pragma once

// What the application does for the `kestrix` methods: the feedback window, the settings window, the
// popup and the notice that a script wrote the clipboard. The application delegate adopts it and installs
// itself at start-up (KesMethodsWrapper::setDelegate); it is held weakly. Every call comes on the main
// thread.

#include "Kes/runtime/KesRuntimeHost.h"

#include <QString>

#include <functional>

class KesMethodsDelegate {
public:
    virtual ~KesMethodsDelegate();

    /// A script wrote the clipboard: housekeeping looks at it on its next turn.
    virtual void methodsDidCopy() = 0;
    /// A short message in the feedback window ("Copied").
    virtual void methodsShowMessage(const QString &text) = 0;
    /// The tick or the cross in the feedback window.
    virtual void methodsShowSuccess() = 0;
    virtual void methodsShowFailure() = 0;
    /// The settings of the host's extension, marked as needing attention when indicateError is set.
    virtual void methodsShowSettings(const KesRuntimeHostPtr &host, bool indicateError) = 0;
    /// The popup again for the current selection.
    virtual void methodsPopupAgain() = 0;
    /// One transient action with the title in place of the popup's actions; pressing it runs perform, and
    /// one without perform only shows its title.
    virtual void methodsPresentTransientAction(const QString &title, std::function<void()> perform) = 0;
    /// The text in the large-type window.
    virtual void methodsShowLargeText(const QString &text) = 0;
};
