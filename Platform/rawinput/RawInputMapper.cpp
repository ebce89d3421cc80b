#include "Platform/rawinput/RawInputMapper.h"

#include "Platform/rawinput/InputEventType.h"

#include <utility>

namespace platform {

namespace {
// X buttons 4 to 7 are the wheel: a press is one scroll step, the release means nothing.
bool isWheelButton(std::uint32_t button)
{
    return button >= 4 && button <= 7;
}

constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kRightButton = 3;
} // namespace

RawInputMapper::ScrollDelta RawInputMapper::wheelButtonDelta(std::uint32_t button)
{
    switch (button) {
    case 4:
        return {0, 1};
    case 5:
        return {0, -1};
    case 6:
        return {1, 0};
    case 7:
        return {-1, 0};
    default:
        return {};
    }
}

std::optional<std::uint32_t> RawInputMapper::map(Input input, std::uint32_t detail)
{
    using namespace InputEventType;
    switch (input) {
    case Input::ButtonPress:
        if (isWheelButton(detail))
            return ScrollWheel;
        m_heldButtons.insert(detail);
        return detail == kLeftButton    ? LeftMouseDown
               : detail == kRightButton ? RightMouseDown
                                        : OtherMouseDown;
    case Input::ButtonRelease:
        if (isWheelButton(detail))
            return std::nullopt;
        m_heldButtons.erase(detail);
        return detail == kLeftButton ? LeftMouseUp : detail == kRightButton ? RightMouseUp : OtherMouseUp;
    case Input::Motion:
        if (m_heldButtons.count(kLeftButton))
            return LeftMouseDragged;
        if (m_heldButtons.count(kRightButton))
            return RightMouseDragged;
        return m_heldButtons.empty() ? MouseMoved : OtherMouseDragged;
    case Input::KeyPress:
        return m_modifierKeycodes.count(detail) ? FlagsChanged : KeyDown;
    case Input::KeyRelease:
        return m_modifierKeycodes.count(detail) ? FlagsChanged : KeyUp;
    case Input::Scroll:
        return ScrollWheel;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> RawInputMapper::mapPointerPosition(Position position)
{
    const std::optional<Position> last = std::exchange(m_position, position);
    if (!last || *last == position)
        return std::nullopt;
    return map(Input::Motion);
}

} // namespace platform
