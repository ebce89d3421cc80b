/*
 * Fetches the settings block from the window that owns the screen's settings selection, and looks
 * up one integer in such a block. The two steps are separate: xsettingsData talks to the X server
 * and returns raw bytes, while xsettingsInteger works on bytes alone. Parsing goes through a
 * cursor that refuses to read past the end, so a truncated block yields no value.
 */
#include "Platform/workspace/linux/X11Settings.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// A forward cursor over the block. A failed read or skip leaves the position where it was. It
// keeps a reference to the bytes, which therefore have to outlive it.
class Reader {
public:
    Reader(const QByteArray &data, bool bigEndian) : m_data(data), m_big(bigEndian) {}
    bool has(qsizetype n) const { return n >= 0 && m_pos + n <= m_data.size(); }
    bool skip(qsizetype n)
    {
        if (!has(n))
            return false;
        m_pos += n;
        return true;
    }
    std::optional<quint32> u32()
    {
        if (!has(4))
            return std::nullopt;
        const auto *b = reinterpret_cast<const uchar *>(m_data.constData() + m_pos);
        m_pos += 4;
        // The bytes 00 00 01 90 read as 400 when the block is big-endian; a little-endian block
        // stores the same value as 90 01 00 00.
        return m_big ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                     : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
    }
    std::optional<quint16> u16()
    {
        if (!has(2))
            return std::nullopt;
        const auto *b = reinterpret_cast<const uchar *>(m_data.constData() + m_pos);
        m_pos += 2;
        return m_big ? quint16(b[0] << 8 | b[1]) : quint16(b[1] << 8 | b[0]);
    }
    std::optional<uchar> u8()
    {
        if (!has(1))
            return std::nullopt;
        return uchar(m_data.at(m_pos++));
    }
    // Does not move the cursor, and mid() shortens the result at the end of the data, so callers
    // check has() first and skip() afterwards.
    QByteArray bytes(qsizetype n) const { return m_data.mid(m_pos, n); }

private:
    const QByteArray &m_data;
    bool m_big;
    qsizetype m_pos = 0;
};

qsizetype padded(qsizetype n)
{
    // Rounds up to a multiple of four: 5 becomes 8, 8 stays 8.
    return (n + 3) & ~qsizetype(3);
}

} // namespace

std::optional<qint32> xsettingsInteger(const QByteArray &data, const QString &name)
{
    // The fixed header takes 12 bytes: 4 for byte order and padding, 4 for the serial, 4 for the
    // count.
    if (data.size() < 12)
        return std::nullopt;
    Reader r(data, data.at(0) == 1); // MSBFirst is 1
    r.skip(4);                       // byte order and padding
    r.u32();                         // serial
    const auto count = r.u32();
    if (!count)
        return std::nullopt;
    const QByteArray wanted = name.toUtf8();
    // The count comes from the data, but an exaggerated one does no more than run into the end,
    // where the next read fails.
    for (quint32 i = 0; i < *count; ++i) {
        const auto type = r.u8();
        if (!type || !r.skip(1))
            return std::nullopt;
        const auto nameLength = r.u16();
        if (!nameLength || !r.has(padded(*nameLength)))
            return std::nullopt;
        const QByteArray settingName = r.bytes(*nameLength);
        r.skip(padded(*nameLength));
        if (!r.u32()) // last-change serial
            return std::nullopt;
        switch (*type) {
        case 0: { // integer
            const auto value = r.u32();
            if (!value)
                return std::nullopt;
            if (settingName == wanted)
                return qint32(*value);
            break;
        }
        case 1: { // string
            const auto length = r.u32();
            // The length is compared with the whole block before it is rounded up and skipped.
            if (!length || *length > quint32(data.size()) || !r.skip(padded(qsizetype(*length))))
                return std::nullopt;
            break;
        }
        case 2: // colour: four 16-bit channels
            if (!r.skip(8))
                return std::nullopt;
            break;
        // The size of an unknown type is unknown too, so the next setting cannot be found.
        default:
            return std::nullopt;
        }
        if (settingName == wanted)
            return std::nullopt; // present with another type
    }
    return std::nullopt;
}

QByteArray xsettingsData(xcb_connection_t *c, int screen)
{
    if (!c)
        return {};
    const QByteArray selectionName = "_XSETTINGS_S" + QByteArray::number(screen);
    const QByteArray propertyName = "_XSETTINGS_SETTINGS";
    auto intern = [c](const QByteArray &n) {
        return xcb_intern_atom(c, 0, uint16_t(n.size()), n.constData());
    };
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    const auto selectionCookie = intern(selectionName);
    const auto propertyCookie = intern(propertyName);
    xcb_atom_t selection = XCB_ATOM_NONE, property = XCB_ATOM_NONE;
    if (auto *reply = xcb_intern_atom_reply(c, selectionCookie, nullptr)) {
        selection = reply->atom;
        free(reply);
    }
    if (auto *reply = xcb_intern_atom_reply(c, propertyCookie, nullptr)) {
        property = reply->atom;
        free(reply);
    }
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return {};
    xcb_window_t owner = XCB_WINDOW_NONE;
    if (auto *reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr)) {
        owner = reply->owner;
        free(reply);
    }
    if (owner == XCB_WINDOW_NONE)
        return {};
    QByteArray data;
    // The length counts 32-bit units, so up to 262144 bytes are read. A missing property has
    // format 0 and leaves the data empty.
    if (auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, owner, property, property, 0, 1 << 16),
                                             nullptr)) {
        if (reply->format == 8)
            data = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        free(reply);
    }
    return data;
}

} // namespace platform
