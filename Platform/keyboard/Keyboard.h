#pragma once

// The keyboard as the program presses it: posting key events, the modifier keys held now, pauses between
// posted events, and keyboard layouts. Everything is in the program's own key space: the virtual key codes
// 0 to 127 of the ANSI layout (a = 0, s = 1, return = 36, command = 55, ...) and the modifier flag bits
// below, whatever the keyboard of this machine is. The X11 implementation maps that space to X keycodes
// through one fixed table; the fake records what would be posted.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

constexpr quint64 KeyFlagShift = 0x20000;
constexpr quint64 KeyFlagControl = 0x40000;
constexpr quint64 KeyFlagOption = 0x80000;
constexpr quint64 KeyFlagCommand = 0x100000;
constexpr quint64 KeyFlagNumericPad = 0x200000;
constexpr quint64 KeyFlagFunction = 0x800000;

constexpr quint16 KeyCodeCommand = 55;
constexpr quint16 KeyCodeShift = 56;
constexpr quint16 KeyCodeOption = 58;
constexpr quint16 KeyCodeControl = 59;
/// Codes from here on are never pressed.
constexpr quint16 KeyCodeLimit = 128;

/// True for the function keys F1 to F20, the only keys that may be a hot key without a modifier.
constexpr bool isFunctionKeyCode(quint16 keyCode)
{
    constexpr quint16 codes[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                 103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    for (const quint16 code : codes)
        if (code == keyCode)
            return true;
    return false;
}

/// Where posted events are aimed: the HID system, the login session, the annotated session.
constexpr quint32 KeyTapHid = 0;
constexpr quint32 KeyTapSession = 1;
constexpr quint32 KeyTapAnnotatedSession = 2;

/// One key event in the program's key space.
struct KeyEvent {
    quint16 keyCode = 0;
    bool keyDown = true;
    /// The flags the event asks for; 0 when it sets none. X derives an event's modifier state from the
    /// keys held, so the X11 implementation cannot honour them: it presses modifier keys instead.
    quint64 flags = 0;

    bool operator==(const KeyEvent &) const = default;
};

/// One keyboard layout: what each key types.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout();
    /// The layout's name for people ("English (US)").
    virtual QString localizedName() const = 0;
    /// A stable identifier ("xkb:us", "xkb:us(dvorak)").
    virtual QString inputSourceId() const = 0;
    /// False when the layout cannot translate keys at all.
    virtual bool hasLayoutData() const = 0;
    /// What the key types with no modifier held and no dead key pending; empty when it types nothing
    /// (a dead key, an unknown code, a key without a character).
    virtual QString characterForKeyCode(quint16 keyCode) const = 0;
    /// True for a layout that types QWERTY while Command is held.
    virtual bool typesQwertyWithCommand() const { return false; }
};

using KeyboardLayoutPtr = std::shared_ptr<const KeyboardLayout>;

class Keyboard {
public:
    virtual ~Keyboard();

    /// Posts one event. A pid above 0 aims it at that process, else it goes into the tap.
    virtual void post(const KeyEvent &event, qint32 pid, quint32 tap) = 0;
    /// Waits between posted events on the calling thread, after making sure what was posted so far has
    /// left the process.
    virtual void pause(std::chrono::microseconds duration) = 0;
    /// The modifier flags of the keys held now (Shift, Control, Option, Command bits only).
    virtual quint64 currentModifierFlags() = 0;
    /// The layouts of the current keymap, the active one first, then the others in the keymap's order;
    /// empty when there is none. Returns the same objects while the keymap stays the same, so callers can
    /// tell a change (of the keymap or of the active layout) by comparing pointers.
    virtual QList<KeyboardLayoutPtr> currentLayouts() = 0;
    /// The plain US QWERTY layout; null when it cannot be made.
    virtual KeyboardLayoutPtr qwertyLayout() = 0;
    /// The virtual key code of a key as the window system numbers it (an X keycode in a key event read
    /// from the server); -1 when the table has no code for it.
    virtual int keyCodeForNativeKeycode(quint32 nativeKeycode) = 0;
    /// Calls the handler on the main thread after the keymap or the active layout changed; an empty
    /// handler stops the calls. Call it on the main thread. Keyboards that cannot tell never call it.
    virtual void setLayoutChangeHandler(std::function<void()> handler) { (void)handler; }

    /// The installed keyboard; the X11 implementation until another is installed. Thread-safe.
    static std::shared_ptr<Keyboard> shared();
    /// Installs a keyboard (nullptr restores the X11 implementation). Thread-safe.
    static void setShared(std::shared_ptr<Keyboard> keyboard);
};

} // namespace platform
