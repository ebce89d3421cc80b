#pragma once

// The extension updater as the shell schedules it; whether a check is due, and the update rules, are the
// updater's business.

class KesExtensionUpdating {
public:
    virtual ~KesExtensionUpdating() = default;

    /// Main thread.
    virtual void checkForUpdatesIfDue() = 0;
};
