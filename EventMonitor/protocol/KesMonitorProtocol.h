#pragma once

// The messages the event-monitor helper sends to the main application: the library both sides link, so
// that they cannot drift apart. Free of Qt and X11: the helper links neither Qt nor Kes.
//
// Transport: one end of a Unix stream socket pair that the main application makes and the helper
// inherits as file descriptor kMonitorSocketFd. Nothing is registered anywhere by name, so no other
// process can connect and inject mouse events; the connection's name (kMonitorPortNamePrefix + a UUID)
// is still passed as the helper's first argument and names the connection in log lines.
//
// Frame: message identifier (unsigned 32-bit), payload length (unsigned 32-bit), payload; both header
// fields little-endian. The identifier is the event type (platform::InputEventType: LeftMouseDown 1,
// LeftMouseUp 2, LeftMouseDragged 6); the payload is the one data component: the window number as a bare
// JSON number.
//
// When the helper knows when an event happened, a frame kEventTimes comes just before the event's own
// frame: payload a JSON array of two integers, the X server's time of the event in milliseconds and the
// helper's monotonic clock (CLOCK_MONOTONIC, the one every process of the machine reads) in microseconds
// when it read the event. The main application counts the event's waits from that moment instead of from
// its own arrival. The identifier is no event type, so a main application that does not know it drops
// the frame, and a helper that sends none leaves every event counted from its arrival.

#include "Platform/rawinput/InputEventType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesmon {

inline constexpr const char *kMonitorPortNamePrefix = "com.harrowind.kestrix-monitor-port.";
/// The descriptor under which the helper finds its end of the socket pair.
inline constexpr int kMonitorSocketFd = 3;
inline constexpr std::size_t kFrameHeaderBytes = 8;
/// Payloads are a few digits; anything longer than this is a broken peer, not a message.
inline constexpr std::uint32_t kMaxFramePayloadBytes = 4096;

inline constexpr std::uint32_t kLeftMouseDown = platform::InputEventType::LeftMouseDown;
inline constexpr std::uint32_t kLeftMouseUp = platform::InputEventType::LeftMouseUp;
inline constexpr std::uint32_t kLeftMouseDragged = platform::InputEventType::LeftMouseDragged;
/// The times of the event whose frame follows (see above).
inline constexpr std::uint32_t kEventTimes = 1000;

/// Whether the helper sends events of the type: the left button's down, up and dragged, nothing else.
constexpr bool isForwardedEventType(std::uint32_t eventType)
{
    return eventType == kLeftMouseDown || eventType == kLeftMouseUp || eventType == kLeftMouseDragged;
}

void appendLittleEndian32(std::string &out, std::uint32_t value);
std::uint32_t readLittleEndian32(const char *bytes);

/// One frame: header and payload.
std::string encodeFrame(std::uint32_t messageId, std::string_view payload);

/// The window number as a JSON number: decimal digits, "-" for a negative value, nothing else.
std::string encodeWindowNumber(std::int64_t windowNumber);

/// What a kEventTimes frame says.
struct EventTimes {
    std::uint32_t serverTimeMs = 0;
    std::int64_t readMicroseconds = 0;

    bool operator==(const EventTimes &) const = default;
};

std::string encodeEventTimes(const EventTimes &times);
/// None unless the payload is exactly "[S,R]" with S a decimal within 32 bits and R a non-negative
/// decimal within 63 bits.
std::optional<EventTimes> decodeEventTimes(std::string_view payload);

/// CLOCK_MONOTONIC in microseconds.
std::int64_t monotonicMicroseconds();

struct Frame {
    std::uint32_t messageId = 0;
    std::string payload;
};

/// Splits a byte stream into frames; bytes may arrive in any chunks.
class FrameDecoder {
public:
    void feed(std::string_view bytes) { m_buffer.append(bytes); }

    /// The next complete frame, or none while one is incomplete. After a header announcing more than
    /// kMaxFramePayloadBytes, failed() is true and nothing more is returned.
    std::optional<Frame> next();

    bool failed() const { return m_failed; }
    /// Bytes received but not yet returned as a frame.
    std::size_t pendingBytes() const { return m_buffer.size() - m_offset; }

private:
    std::string m_buffer;
    std::size_t m_offset = 0;
    bool m_failed = false;
};

} // namespace kesmon
