#pragma once

// Bounds-checked reads of a binary property list's raw structure: its trailer, offset table and object
// markers. The reader looks at a file's shape with it before libplist parses the file, since libplist
// trusts what the file says of itself (depth, sharing, dates, string contents).

#include <QByteArray>

namespace platform {

class BinaryPropertyListView {
public:
    /// Reads the trailer; the view is invalid when there is none that fits the data.
    explicit BinaryPropertyListView(const QByteArray &data);

    bool isValid() const { return m_valid; }
    quint64 size() const { return m_size; }
    unsigned char byte(quint64 at) const { return m_bytes[at]; }
    /// Bytes per object reference (1 to 8 in a sound file; larger values make no references readable).
    quint64 referenceSize() const { return m_referenceSize; }
    quint64 topObject() const { return m_topObject; }
    /// The objects the offset table holds: the count the trailer claims, cut to the table's length.
    quint64 objectCount() const { return m_objectCount; }

    /// Big-endian unsigned integer of width 1 to 8 bytes at `at`; false when it does not fit the data.
    bool readBigEndian(quint64 at, quint64 width, quint64 *value) const;
    /// Where object `index` starts; false when its entry or its start lies outside the data.
    bool objectOffset(quint64 index, quint64 *offset) const;
    /// The length of the object whose marker is at `offset` (the marker's low nibble, or the integer
    /// after it when that is 0xf) and where its contents start; false when it does not fit the data.
    bool objectLength(quint64 offset, quint64 *length, quint64 *contents) const;

private:
    const unsigned char *m_bytes = nullptr;
    quint64 m_size = 0;
    bool m_valid = false;
    quint64 m_offsetSize = 0;
    quint64 m_referenceSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_table = 0;
};

} // namespace platform
