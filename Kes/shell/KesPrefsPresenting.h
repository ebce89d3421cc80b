#pragma once

// The settings window as the shell opens it. The window controller is made on first use, so the shell
// holds a factory for it rather than the window itself.

#include <QString>

class KesPrefsPresenting {
public:
    virtual ~KesPrefsPresenting() = default;

    /// False when the window has no pane of that identifier ("General", "Actions", "App").
    virtual bool switchToPane(const QString &paneIdentifier) = 0;
    virtual bool isWindowVisible() const = 0;
    virtual void centerWindow() = 0;
    virtual void bounceWindow() = 0;
    virtual void showWindow() = 0;
    virtual void showReleaseNotes() = 0;
};
