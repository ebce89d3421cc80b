#include "Platform/inputmonitor/RawInputMapper.h"

#include "Platform/inputmonitor/InputMonitor.h"

namespace platform {

namespace {
// X buttons 4 to 7 are the wheel: a press is one scroll step, the release means nothing.
bool isWheelButton(quint32 button)
{
    return button >= 4 && button <= 7;
}
} // namespace

std::optional<quint32> RawInputMapper::map(Input input, quint32 detail)
{
    using namespace InputEventType;
    switch (input) {
    case Input::ButtonPress:
        if (isWheelButton(detail))
            return ScrollWheel;
        m_heldButtons.insert(detail);
        return detail == 1 ? LeftMouseDown : detail == 3 ? RightMouseDown : OtherMouseDown;
    case Input::ButtonRelease:
        if (isWheelButton(detail))
            return std::nullopt;
        m_heldButtons.remove(detail);
        return detail == 1 ? LeftMouseUp : detail == 3 ? RightMouseUp : OtherMouseUp;
    case Input::Motion:
        if (m_heldButtons.contains(1))
            return LeftMouseDragged;
        if (m_heldButtons.contains(3))
            return RightMouseDragged;
        return m_heldButtons.isEmpty() ? MouseMoved : OtherMouseDragged;
    case Input::KeyPress:
        return m_modifierKeycodes.contains(detail) ? FlagsChanged : KeyDown;
    case Input::KeyRelease:
        return m_modifierKeycodes.contains(detail) ? FlagsChanged : KeyUp;
    }
    return std::nullopt;
}

} // namespace platform
