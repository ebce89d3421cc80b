#pragma once

// What the settings window tells its controller.

class KesPrefsWindowDelegate {
public:
    virtual ~KesPrefsWindowDelegate() = default;

    /// The window is about to hide (closing only hides it).
    virtual void prefsWindowWillClose() = 0;
    /// The window's client area changed size.
    virtual void prefsWindowDidResize() = 0;
    /// The application palette changed.
    virtual void prefsWindowPaletteDidChange() = 0;
};
