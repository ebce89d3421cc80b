#pragma once

// The desktop's light or dark preference, as the freedesktop settings portal states it
// (org.freedesktop.appearance color-scheme). Qt 6.4 has no colour-scheme query of its own; where the
// desktop states no preference, callers fall back to the lightness of the application palette. Tests
// install the fake and switch it by hand.

#include <functional>
#include <memory>

namespace platform {

class ColorScheme {
public:
    /// The portal's own values.
    enum class Preference { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    using Handler = std::function<void()>;

    virtual ~ColorScheme();
    /// The preference as last heard from the desktop; NoPreference where there is none or before the
    /// desktop answered. Never waits. Main thread.
    virtual Preference preference() = 0;
    /// Calls the handler on the main thread after every change of the preference; returns a token above 0.
    /// Main thread.
    virtual int addObserver(Handler handler) = 0;
    /// Stops the observer of that token (0 and unknown tokens are ignored). Main thread.
    virtual void removeObserver(int token) = 0;

    /// The installed source; the portal implementation until another is installed. Thread-safe.
    static std::shared_ptr<ColorScheme> shared();
    /// Installs a source (nullptr restores the portal implementation). Thread-safe.
    static void setShared(std::shared_ptr<ColorScheme> scheme);
};

} // namespace platform
