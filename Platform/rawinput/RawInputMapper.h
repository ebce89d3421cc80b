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

    /// A place of the pointer on the root window.
    struct Position {
        std::int32_t x = 0;
        std::int32_t y = 0;
        bool operator==(const Position &) const = default;
    };
    /// The pointer's place as last seen, taken at raw motion.
    void setPointerPosition(Position position) { m_position = position; }
    /// The pointer seen at a place without raw motion (at a button event, or looked at while a button is
    /// held): pointers that move absolutely (tablets, touchscreens, remote desktops, virtual machines, a
    /// warp) may move it without any raw motion. The motion's event type when it moved since the last place
    /// seen, as map() gives it for motion; none when it did not move or no place was seen before.
    std::optional<std::uint32_t> mapPointerPosition(Position position);
    bool isButtonHeld(std::uint32_t button) const { return m_heldButtons.count(button) != 0; }

private:
    std::set<std::uint32_t> m_heldButtons;
    std::set<std::uint32_t> m_modifierKeycodes;
    std::optional<Position> m_position;
};

} // namespace platform
