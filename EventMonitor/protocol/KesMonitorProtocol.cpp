#include "EventMonitor/protocol/KesMonitorProtocol.h"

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
