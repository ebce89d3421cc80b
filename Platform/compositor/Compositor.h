#pragma once

// Whether a compositing manager runs, which decides how translucent windows look: with one, a window of
// the ARGB visual shows what lies behind its transparent parts and its window opacity fades it; without
// one, transparent pixels show black and the opacity does nothing, so windows that are not rectangles need
// a shape mask instead. On X11 the compositing manager owns the selection _NET_WM_CM_S<screen>; tests
// install the fake.

#include <functional>
#include <memory>

namespace platform {

class Compositor {
public:
    using Handler = std::function<void()>;

    virtual ~Compositor();
    /// True while a compositing manager runs (always on window systems that composite by design, such as
    /// Wayland, and on the offscreen platform). Main thread.
    virtual bool isRunning() = 0;
    /// Calls the handler on the main thread after the answer of isRunning changed; a token above 0.
    /// Main thread.
    virtual int addObserver(Handler handler) = 0;
    /// Stops the observer of that token (0 and unknown tokens are ignored). Main thread.
    virtual void removeObserver(int token) = 0;

    /// The installed compositor; the X11 implementation until another is installed. Thread-safe.
    static std::shared_ptr<Compositor> shared();
    /// Installs a compositor (nullptr restores the X11 implementation). Thread-safe.
    static void setShared(std::shared_ptr<Compositor> compositor);
};

} // namespace platform
