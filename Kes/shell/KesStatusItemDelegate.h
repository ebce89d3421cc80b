#pragma once

// What the status item and its menu ask of the application delegate.

#include <QString>

class KesStatusItemDelegate {
public:
    virtual ~KesStatusItemDelegate() = default;

    /// The popup may appear automatically (the setting KesEnabled).
    virtual bool isKesEnabled() const = 0;
    virtual void setKesEnabled(bool enabled) = 0;
    /// Accessibility is available to the program.
    virtual bool isAxEnabled() const = 0;
    /// Why the popup cannot appear in the frontmost application (e.g. "Mail is excluded"); empty when
    /// nothing stops it.
    virtual QString denyDecisionForFrontmostApp() const = 0;
    virtual void showPrefs() = 0;
    virtual void showDebugConsole() = 0;
    virtual void quit() = 0;
};
