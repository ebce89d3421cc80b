#pragma once

// The messages the event-monitor helper sends to the main application, shared by both sides so that
// they cannot drift apart. Header-only and free of Qt and X11: the helper links neither Qt nor Kes.
//
// Transport: one end of a Unix stream socket pair that the main application makes and the helper
// inherits as file descriptor kMonitorSocketFd. Nothing is registered anywhere by name, so no other
// process can connect and inject mouse events; the connection's name (kMonitorPortNamePrefix + a UUID)
// is still passed as the helper's first argument and names the connection in log lines.
//
// Frame: message identifier (unsigned 32-bit), payload length (unsigned 32-bit), payload; both header
// fields little-endian. The identifier is the event type (1 left mouse down, 2 left mouse up, 6 left
// mouse dragged); the payload is the one data component: the window number as a bare JSON number.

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

inline constexpr std::uint32_t kLeftMouseDown = 1;
inline constexpr std::uint32_t kLeftMouseUp = 2;
inline constexpr std::uint32_t kLeftMouseDragged = 6;

inline void appendLittleEndian32(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xffu));
}

inline std::uint32_t readLittleEndian32(const char *bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

/// One frame: header and payload.
inline std::string encodeFrame(std::uint32_t messageId, std::string_view payload)
{
    std::string frame;
    frame.reserve(kFrameHeaderBytes + payload.size());
    appendLittleEndian32(frame, messageId);
    appendLittleEndian32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

/// The window number as a JSON number: decimal digits, "-" for a negative value, nothing else.
inline std::string encodeWindowNumber(std::int64_t windowNumber)
{
    return std::to_string(windowNumber);
}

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
    std::optional<Frame> next()
    {
        if (m_failed || m_buffer.size() - m_offset < kFrameHeaderBytes)
            return std::nullopt;
        const char *header = m_buffer.data() + m_offset;
        const std::uint32_t length = readLittleEndian32(header + 4);
        if (length > kMaxFramePayloadBytes) {
            m_failed = true;
            return std::nullopt;
        }
        if (m_buffer.size() - m_offset - kFrameHeaderBytes < length)
            return std::nullopt;
        Frame frame{readLittleEndian32(header), m_buffer.substr(m_offset + kFrameHeaderBytes, length)};
        m_offset += kFrameHeaderBytes + length;
        if (m_offset == m_buffer.size()) {
            m_buffer.clear();
            m_offset = 0;
        }
        return frame;
    }

    bool failed() const { return m_failed; }
    /// Bytes received but not yet returned as a frame.
    std::size_t pendingBytes() const { return m_buffer.size() - m_offset; }

private:
    std::string m_buffer;
    std::size_t m_offset = 0;
    bool m_failed = false;
};

/// What the helper reads from the pointer: a (logical) button going down or up, or the pointer moving.
enum class PointerInput { ButtonPress, ButtonRelease, Motion };

/// Turns pointer input into the helper's message identifiers: left button down and up, and motion while
/// the left button is held (dragged). Other buttons and plain motion give nothing.
class LeftButtonTracker {
public:
    std::optional<std::uint32_t> map(PointerInput input, std::uint32_t button = 0)
    {
        switch (input) {
        case PointerInput::ButtonPress:
            if (button != 1)
                return std::nullopt;
            m_leftDown = true;
            return kLeftMouseDown;
        case PointerInput::ButtonRelease:
            if (button != 1)
                return std::nullopt;
            m_leftDown = false;
            return kLeftMouseUp;
        case PointerInput::Motion:
            if (!m_leftDown)
                return std::nullopt;
            return kLeftMouseDragged;
        }
        return std::nullopt;
    }

    bool leftDown() const { return m_leftDown; }

private:
    bool m_leftDown = false;
};

} // namespace kesmon
