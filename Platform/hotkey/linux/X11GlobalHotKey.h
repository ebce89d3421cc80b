#pragma once

// The hot key on X11: a passive grab of the key on the root window over a connection of its own, read on
// the main thread. The combination is grabbed four times, also with Num Lock and Caps Lock held, since X
// matches modifier masks exactly. Program flags map to X modifiers as the program reads the keys the user
// holds: Command is Ctrl, Option Alt (Mod1), Control Super (Mod4), Shift Shift. When the keyboard mapping
// changes the key is looked up again and grabbed anew.

#include "Platform/hotkey/GlobalHotKey.h"

#include <memory>

namespace platform {

class X11GlobalHotKey final : public GlobalHotKey {
public:
    /// displayName null: $DISPLAY. Connects on the first registration.
    explicit X11GlobalHotKey(const char *displayName = nullptr);
    ~X11GlobalHotKey() override;

    Result registerHotKey(quint16 keyCode, quint64 modifierFlags, Handler handler) override;
    void unregisterHotKey() override;

    /// The X modifier mask of the program's flag bits.
    static quint16 modifierMaskForFlags(quint64 modifierFlags);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
