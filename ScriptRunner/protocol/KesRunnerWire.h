#pragma once

// The wire form between the application and the script runner, over one end of a socket pair.
//
// Frame: message kind (unsigned 32-bit), payload length (unsigned 32-bit), call number (unsigned 64-bit),
// payload; little-endian. The payload is one encoded value tree (KesRunnerValue): a tag byte, then
//   'N' null, 'F' false, 'T' true, 'I' int64, 'S' u32 length + UTF-8, 'L' u32 count + items,
//   'M' u32 count + (u32 key length, UTF-8 key, value) entries, 'D' u32 type code + content,
// where a descriptor's content is 'S' for text, 'L' of descriptors for lists, 'F'/'T' for booleans, 'I'
// for integers, 'N' for the empty value and 'B' u32 length + bytes for every other type.
//
// The decoder is strict: a kind the message does not allow, an unknown tag, a descriptor whose content
// does not fit its type, invalid UTF-8, a duplicate key, trailing bytes or a value past the caps is a
// protocol violation, and the connection is closed.

#include "ScriptRunner/protocol/KesRunnerValue.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace kesrunner {

inline constexpr std::size_t kFrameHeaderBytes = 16;
/// Sources and results are texts of a few kilobytes; 16 MiB leaves room without letting a broken peer
/// make us allocate without bound.
inline constexpr std::uint32_t kMaxFramePayloadBytes = 16u << 20;
inline constexpr int kMaxValueDepth = 16;
inline constexpr std::uint32_t kMaxMapEntries = 32;
inline constexpr std::uint32_t kMaxKeyBytes = 64;
inline constexpr std::uint32_t kMaxListItems = 65536;

struct Frame {
    std::uint32_t kind = 0;
    std::uint64_t callId = 0;
    QByteArray payload;
};

QByteArray encodeFrame(std::uint32_t kind, std::uint64_t callId, const QByteArray &payload);

/// Splits a byte stream into frames; bytes may arrive in any chunks. After a header announcing more than
/// kMaxFramePayloadBytes, failed() is true and nothing more is returned.
class FrameDecoder {
public:
    void feed(const char *bytes, std::size_t size) { m_buffer.append(bytes, qsizetype(size)); }
    std::optional<Frame> next();
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    bool m_failed = false;
};

/// A set of value kinds, one bit per kind.
using KindSet = unsigned;
constexpr KindSet kindBit(KesRunnerValue::Kind kind)
{
    return 1u << unsigned(kind);
}
constexpr KindSet kinds(std::initializer_list<KesRunnerValue::Kind> list)
{
    KindSet set = 0;
    for (auto kind : list)
        set |= kindBit(kind);
    return set;
}

QByteArray encodeValue(const KesRunnerValue &value);
/// The one value of the payload, or nullopt (and a reason for the log) when it breaks any rule above.
std::optional<KesRunnerValue> decodeValue(const QByteArray &payload, const KindSet &allowed,
                                          QString *reason = nullptr);

} // namespace kesrunner
