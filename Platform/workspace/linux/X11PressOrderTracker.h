#pragma once

// Which override-redirect windows (menus, pop-ups) were mapped after the latest button press. The X
// server sends one client its events in the order it made them, so on a connection that hears both the
// raw presses and the root's map notices, a menu that the press opened arrives after that press. A
// window list taken a moment after the press leaves those windows out and so shows the desktop as it was
// at the press, however fast the application answered it. No thread: each question makes one round
// trip and reads the queued notices. Thread-safe.

#include <QSet>

#include <mutex>

#include <xcb/xcb.h>

namespace platform {

class X11PressOrderTracker {
public:
    X11PressOrderTracker() = default;
    ~X11PressOrderTracker();
    X11PressOrderTracker(const X11PressOrderTracker &) = delete;
    X11PressOrderTracker &operator=(const X11PressOrderTracker &) = delete;

    /// The root's children mapped after the latest press and still mapped (empty on the first call,
    /// which starts listening).
    QSet<xcb_window_t> windowsMappedSinceLastPress();

private:
    bool start();

    std::mutex m_mutex;
    bool m_tried = false;
    xcb_connection_t *m_connection = nullptr;
    uint8_t m_xinputOpcode = 0;
    QSet<xcb_window_t> m_mappedSincePress;
};

} // namespace platform
