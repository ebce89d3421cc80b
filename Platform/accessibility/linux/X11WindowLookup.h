#pragma once

// Which application owns the active window or the window under a screen point, through EWMH on a
// connection of its own. AT-SPI has no desktop-wide focus or hit test; these find the application first.
// Not thread-safe: the AT-SPI thread owns it.

#include <QRect>
#include <QtGlobal>

#include <memory>

namespace platform {

class X11WindowLookup {
public:
    X11WindowLookup();
    ~X11WindowLookup();
    X11WindowLookup(const X11WindowLookup &) = delete;
    X11WindowLookup &operator=(const X11WindowLookup &) = delete;

    bool isConnected() const;
    /// _NET_WM_PID of _NET_ACTIVE_WINDOW; 0 when unknown.
    qint32 activeWindowPid();
    /// _NET_WM_PID of the topmost mapped client window containing the point (root coordinates); 0 when
    /// unknown.
    qint32 pidOfWindowAt(int x, int y);
    /// True when the process's window with exactly this frame (root coordinates) is a pop-up: override-
    /// redirect, or typed as a menu, dropdown, combo, tooltip or notification.
    bool isPopupWindow(qint32 pid, const QRect &frame);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
