#pragma once

// Turns raw input (logical buttons, pointer motion, key codes) into event types, keeping the button
// state that tells a drag from a move. Pure, so that the mapping is tested without a display.

#include <QSet>
#include <QtGlobal>

#include <optional>

namespace platform {

class RawInputMapper {
public:
    enum class Input { ButtonPress, ButtonRelease, Motion, KeyPress, KeyRelease };

    /// The event type for one input (detail: the logical button or the key code), or none for input
    /// that has no event of its own (the release of a wheel button).
    std::optional<quint32> map(Input input, quint32 detail = 0);
    /// Key codes of the modifier keys: their presses and releases are flag changes, not key events.
    void setModifierKeycodes(QSet<quint32> keycodes) { m_modifierKeycodes = std::move(keycodes); }

private:
    QSet<quint32> m_heldButtons;
    QSet<quint32> m_modifierKeycodes;
};

} // namespace platform
