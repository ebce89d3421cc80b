#pragma once

// The events this process posted recently, so that the program can tell its own key presses from the
// user's when they come back from the window system. X events carry no field the poster can fill in, and
// XTest is shared with every other program, so each posted event is recorded here and the first matching
// event read back within the window claims it.

#include "Platform/keyboard/Keyboard.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

class XVPostedKeyRegistry {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// How long a posted event waits to be read back.
    static constexpr std::chrono::milliseconds MatchWindow{2000};
    /// At most this many are kept; the oldest go first.
    static constexpr std::size_t Capacity = 256;

    explicit XVPostedKeyRegistry(Clock clock = {});

    /// The process-wide registry the posting functions record into.
    static XVPostedKeyRegistry &shared();

    void recordPosted(const platform::KeyEvent &event);
    /// True (and forgets the record) when an event with the same key code and direction was posted within
    /// the window and not claimed yet. Flags are not compared: X events do not carry the posted ones.
    bool claim(const platform::KeyEvent &event);
    void clear();

private:
    struct Posted {
        quint16 keyCode;
        bool keyDown;
        std::chrono::steady_clock::time_point at;
    };

    void expireLocked(std::chrono::steady_clock::time_point now);

    Clock m_clock;
    std::mutex m_mutex;
    std::deque<Posted> m_posted;
};
