#pragma once

// Turns raw input (logical buttons, pointer motion, key codes) into event types, keeping the button
// state that tells a drag from a move. Pure and without Qt, so that the mapping is tested without a
// display and both the input monitor and the event-monitor helper read raw input through it.

#include <cstdint>
#include <optional>
#include <set>

namespace platform {

class RawInputMapper {
public:
    /// Scroll: motion on a device's scroll axes (smooth scrolling).
    enum class Input { ButtonPress, ButtonRelease, Motion, KeyPress, KeyRelease, Scroll };

    struct ScrollDelta {
        double x = 0;
        double y = 0;
    };
    /// What one press of a wheel button (4 up, 5 down, 6 left, 7 right) scrolls, in clicks, positive up and
    /// left; nothing for other buttons.
    static ScrollDelta wheelButtonDelta(std::uint32_t button);

    /// The event type (InputEventType) for one input (detail: the logical button or the key code), or
    /// none for input that has no event of its own (the release of a wheel button).
    std::optional<std::uint32_t> map(Input input, std::uint32_t detail = 0);
    /// Key codes of the modifier keys: their presses and releases are flag changes, not key events.
    void setModifierKeycodes(std::set<std::uint32_t> keycodes) { m_modifierKeycodes = std::move(keycodes); }

private:
    std::set<std::uint32_t> m_heldButtons;
    std::set<std::uint32_t> m_modifierKeycodes;
};

} // namespace platform
