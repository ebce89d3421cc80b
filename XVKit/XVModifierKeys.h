#pragma once

// The keys that only change the modifier flags. X11 sends a press and a release for each on its own,
// which belong to the key that follows (Ctrl+Return) and must not count as a key of their own.

class XVModifierKeys {
public:
    XVModifierKeys() = delete;

    /// Shift, Control, Meta, Alt, AltGr, Super, Hyper, Caps Lock and Num Lock, by Qt key value.
    static bool isModifierKey(int qtKey);
};
