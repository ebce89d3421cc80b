#pragma once

// Hears every change of the keyboard that changes what a key types: a new keymap (setxkbmap, another
// keyboard), a changed mapping (MappingNotify, XKB map changes) and a change of the active layout group.
// It reads its own xcb connection on the thread that made it (the main thread) through a socket
// notifier, and calls its handler there once per batch of events.

#include <functional>
#include <memory>

namespace platform {

class X11KeyboardLayoutWatcher {
public:
    /// Connects and starts listening; a watcher that cannot connect never calls the handler.
    explicit X11KeyboardLayoutWatcher(std::function<void()> handler);
    ~X11KeyboardLayoutWatcher();
    X11KeyboardLayoutWatcher(const X11KeyboardLayoutWatcher &) = delete;
    X11KeyboardLayoutWatcher &operator=(const X11KeyboardLayoutWatcher &) = delete;

    bool isListening() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
