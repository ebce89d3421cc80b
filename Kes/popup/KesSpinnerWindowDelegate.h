#pragma once

// Told when the user clicks the feedback window; the application uses it to stop the running action.

class KesSpinnerWindow;

class KesSpinnerWindowDelegate {
public:
    virtual ~KesSpinnerWindowDelegate() = default;
    /// Once per mouse-up on the window. Main thread.
    virtual void spinnerWindowWasClicked(KesSpinnerWindow *window) = 0;
};
