#pragma once

// The compositing manager on X11: the owner of _NET_WM_CM_S<screen>, asked once and then followed through
// XFixes selection events on a connection of its own, read on the main thread. Where the application does
// not run on X11 (Wayland, the offscreen platform) windows are always composited and nothing is watched.

#include "Platform/compositor/Compositor.h"

#include <memory>

namespace platform {

class X11Compositor final : public Compositor {
public:
    /// displayName null: $DISPLAY. Connects on first use.
    explicit X11Compositor(const char *displayName = nullptr);
    ~X11Compositor() override;

    bool isRunning() override;
    int addObserver(Handler handler) override;
    void removeObserver(int token) override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
