#include "Platform/plist/BinaryPropertyListView.h"

#include <algorithm>

namespace platform {

namespace {
// "bplist00" before the objects, 32 bytes of trailer after them.
constexpr quint64 kMagicSize = 8;
constexpr quint64 kTrailerSize = 32;
} // namespace

BinaryPropertyListView::BinaryPropertyListView(const QByteArray &data)
    : m_bytes(reinterpret_cast<const unsigned char *>(data.constData())),
      m_size(static_cast<quint64>(data.size()))
{
    if (m_size < kMagicSize + kTrailerSize)
        return;
    m_offsetSize = m_bytes[m_size - 26];
    m_referenceSize = m_bytes[m_size - 25];
    quint64 claimed = 0;
    if (m_offsetSize == 0 || !readBigEndian(m_size - 24, 8, &claimed) ||
        !readBigEndian(m_size - 16, 8, &m_topObject) || !readBigEndian(m_size - 8, 8, &m_table) ||
        m_table > m_size)
        return;
    m_objectCount = std::min(claimed, (m_size - m_table) / m_offsetSize);
    m_valid = true;
}

bool BinaryPropertyListView::readBigEndian(quint64 at, quint64 width, quint64 *value) const
{
    if (width == 0 || width > 8 || at > m_size || width > m_size - at)
        return false;
    *value = 0;
    for (quint64 i = 0; i < width; ++i)
        *value = (*value << 8) | m_bytes[at + i];
    return true;
}

bool BinaryPropertyListView::objectOffset(quint64 index, quint64 *offset) const
{
    return m_valid && index < m_objectCount &&
           readBigEndian(m_table + index * m_offsetSize, m_offsetSize, offset) && *offset < m_size;
}

bool BinaryPropertyListView::objectLength(quint64 offset, quint64 *length, quint64 *contents) const
{
    if (offset >= m_size)
        return false;
    quint64 n = m_bytes[offset] & 0x0f;
    quint64 at = offset + 1;
    if (n == 0x0f) {
        // An integer object follows: marker 0x1k, then 2^k bytes.
        if (at >= m_size || (m_bytes[at] & 0xf0) != 0x10)
            return false;
        const quint64 width = quint64(1) << (m_bytes[at] & 0x0f);
        if (!readBigEndian(at + 1, width, &n))
            return false;
        at += 1 + width;
    }
    *length = n;
    *contents = at;
    return true;
}

} // namespace platform
