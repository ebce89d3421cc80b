#pragma once

// The input event types, as the rest of the program knows them: the global input monitors deliver them,
// the event-monitor helper sends three of them as its message identifiers, and bit n of an event mask
// stands for type n. Standard library only, so that the helper (xcb, no Qt) shares them.

#include <cstdint>

namespace platform {

namespace InputEventType {
inline constexpr std::uint32_t LeftMouseDown = 1;
inline constexpr std::uint32_t LeftMouseUp = 2;
inline constexpr std::uint32_t RightMouseDown = 3;
inline constexpr std::uint32_t RightMouseUp = 4;
inline constexpr std::uint32_t MouseMoved = 5;
inline constexpr std::uint32_t LeftMouseDragged = 6;
inline constexpr std::uint32_t RightMouseDragged = 7;
inline constexpr std::uint32_t KeyDown = 10;
inline constexpr std::uint32_t KeyUp = 11;
inline constexpr std::uint32_t FlagsChanged = 12;
inline constexpr std::uint32_t ScrollWheel = 22;
inline constexpr std::uint32_t OtherMouseDown = 25;
inline constexpr std::uint32_t OtherMouseUp = 26;
inline constexpr std::uint32_t OtherMouseDragged = 27;
} // namespace InputEventType

/// The mask that selects one event type.
constexpr std::uint64_t inputEventMask(std::uint32_t type)
{
    return type < 64 ? std::uint64_t(1) << type : 0;
}

} // namespace platform
