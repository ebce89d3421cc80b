#pragma once

// The system-wide hot key that summons the popup: one key combination in the program's key space (a
// virtual key code and the modifier flag bits of Platform/keyboard), whose presses reach the program
// whatever window has the focus. The X11 implementation grabs the key on the root window; tests install
// the fake, which presses it on demand.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {

class GlobalHotKey {
public:
    enum class Result {
        Registered,
        /// Another program holds the same combination.
        TakenByOtherClient,
        /// The key has no place on this keyboard, or the combination has no modifier and is no function key.
        NoSuchKey,
        /// No window system to grab on.
        Unavailable,
    };
    using Handler = std::function<void()>;

    virtual ~GlobalHotKey();
    /// Grabs the combination, replacing an earlier one; the handler runs on the main thread for every
    /// press. Main thread.
    virtual Result registerHotKey(quint16 keyCode, quint64 modifierFlags, Handler handler) = 0;
    /// Releases the grab; no handler call starts after this. Main thread.
    virtual void unregisterHotKey() = 0;

    /// The installed hot key; the X11 implementation until another is installed. Thread-safe.
    static std::shared_ptr<GlobalHotKey> shared();
    /// Installs a hot key (nullptr restores the X11 implementation). Thread-safe.
    static void setShared(std::shared_ptr<GlobalHotKey> hotKey);
};

} // namespace platform
