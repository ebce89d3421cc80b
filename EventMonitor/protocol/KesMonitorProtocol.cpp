#include "EventMonitor/protocol/KesMonitorProtocol.h"

#include <charconv>
#include <ctime>

namespace kesmon {

void appendLittleEndian32(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xffu));
}

std::uint32_t readLittleEndian32(const char *bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string encodeFrame(std::uint32_t messageId, std::string_view payload)
{
    std::string frame;
    frame.reserve(kFrameHeaderBytes + payload.size());
    appendLittleEndian32(frame, messageId);
    appendLittleEndian32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

std::string encodeWindowNumber(std::int64_t windowNumber)
{
    return std::to_string(windowNumber);
}

std::string encodeEventTimes(const EventTimes &times)
{
    return "[" + std::to_string(times.serverTimeMs) + "," + std::to_string(times.readMicroseconds) + "]";
}

namespace {

// Digits only, no sign or space: what encodeEventTimes writes.
template <typename T> bool parseDigits(std::string_view text, T &value)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<EventTimes> decodeEventTimes(std::string_view payload)
{
    if (payload.size() < 5 || payload.front() != '[' || payload.back() != ']')
        return std::nullopt;
    const std::string_view inner = payload.substr(1, payload.size() - 2);
    const std::size_t comma = inner.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    EventTimes times;
    if (!parseDigits(inner.substr(0, comma), times.serverTimeMs) ||
        !parseDigits(inner.substr(comma + 1), times.readMicroseconds))
        return std::nullopt;
    return times;
}

std::int64_t monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::optional<Frame> FrameDecoder::next()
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

} // namespace kesmon
