// The pure parts of the X11 window list and settings: the layer table and the XSETTINGS reader.

#include "Platform/workspace/linux/X11Settings.h"
#include "Platform/workspace/linux/X11WindowList.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

using namespace platform;

// The layer comes from the window type first, then from the state and the override-redirect flag.
// No X server is needed, as the function gets the atoms through the connection struct.
TEST(X11WindowList, LayersFollowTheWindowTypeAndState)
{
    // Zeroed and never connected. The twelve atoms used below get the made-up values 100 to 111;
    // only their being different from one another and from 9999 matters.
    xcb_ewmh_connection_t ewmh{};
    xcb_atom_t next = 100;
    for (xcb_atom_t *atom :
         {&ewmh._NET_WM_WINDOW_TYPE_NORMAL, &ewmh._NET_WM_WINDOW_TYPE_DIALOG, &ewmh._NET_WM_WINDOW_TYPE_DOCK,
          &ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU, &ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU,
          &ewmh._NET_WM_WINDOW_TYPE_TOOLTIP, &ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION,
          &ewmh._NET_WM_WINDOW_TYPE_DND, &ewmh._NET_WM_WINDOW_TYPE_DESKTOP, &ewmh._NET_WM_WINDOW_TYPE_UTILITY,
          &ewmh._NET_WM_STATE_ABOVE, &ewmh._NET_WM_STATE_BELOW})
        *atom = next++;
    struct Case {
        const char *name;
        QList<xcb_atom_t> types, states;
        bool overrideRedirect;
        int layer;
        bool popup;
    };
    // Keep-above lifts a dialog to 3 but leaves a dock at 20. A window without a type is normal
    // (0) when managed and a popup (101) when override-redirect. In the last case 9999 is unknown
    // and skipped, so the tooltip decides and gives 200, and the normal type after it is not
    // considered.
    const Case cases[] = {
        {"untyped managed window", {}, {}, false, X11WindowLayer::Normal, false},
        {"normal", {ewmh._NET_WM_WINDOW_TYPE_NORMAL}, {}, false, 0, false},
        {"dialog kept above", {ewmh._NET_WM_WINDOW_TYPE_DIALOG}, {ewmh._NET_WM_STATE_ABOVE}, false, 3, false},
        {"normal kept below",
         {ewmh._NET_WM_WINDOW_TYPE_NORMAL},
         {ewmh._NET_WM_STATE_BELOW},
         false,
         -1,
         false},
        {"dock", {ewmh._NET_WM_WINDOW_TYPE_DOCK}, {ewmh._NET_WM_STATE_ABOVE}, false, 20, false},
        {"utility", {ewmh._NET_WM_WINDOW_TYPE_UTILITY}, {}, false, 3, false},
        {"popup menu", {ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU}, {}, true, 101, true},
        {"dropdown menu", {ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU}, {}, true, 101, true},
        {"tooltip", {ewmh._NET_WM_WINDOW_TYPE_TOOLTIP}, {}, true, 200, true},
        {"notification", {ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION}, {}, false, 25, true},
        {"drag icon", {ewmh._NET_WM_WINDOW_TYPE_DND}, {}, true, 1000, true},
        {"untyped override-redirect window", {}, {}, true, 101, true},
        {"first known type decides",
         {9999, ewmh._NET_WM_WINDOW_TYPE_TOOLTIP, ewmh._NET_WM_WINDOW_TYPE_NORMAL},
         {},
         false,
         200,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags start with the wrong answer, so the test fails if the function leaves either
        // one unwritten.
        bool popup = !c.popup;
        bool desktop = true;
        EXPECT_EQ(x11LayerForWindow(ewmh, c.types, c.states, c.overrideRedirect, &popup, &desktop), c.layer);
        EXPECT_EQ(popup, c.popup);
        EXPECT_FALSE(desktop);
    }
    bool desktop = false;
    // Also shows that a caller may pass null for the popup flag when it does not need it.
    x11LayerForWindow(ewmh, {ewmh._NET_WM_WINDOW_TYPE_DESKTOP}, {}, false, nullptr, &desktop);
    EXPECT_TRUE(desktop);
}

// An XSETTINGS value in little-endian order.
class SettingsBuilder {
public:
    SettingsBuilder &integer(const QByteArray &name, qint32 value)
    {
        header(0, name);
        u32(quint32(value));
        ++m_count;
        return *this;
    }
    SettingsBuilder &string(const QByteArray &name, const QByteArray &value)
    {
        header(1, name);
        u32(quint32(value.size()));
        // Pads to a multiple of four, while the length written before it stays the unpadded size:
        // the 7 bytes of "Adwaita" get one zero. The outer remainder keeps a size already
        // divisible by four from getting four more.
        m_body += value + QByteArray((4 - value.size() % 4) % 4, '\0');
        ++m_count;
        return *this;
    }
    // Puts twelve bytes ahead of the entries: the byte order with its padding, then two 32-bit
    // numbers, the second of which is the number of entries. It changes nothing, so the builder
    // can go on adding afterwards.
    QByteArray data() const
    {
        QByteArray out(4, '\0'); // byte order LSBFirst, padding
        QByteArray n(8, '\0');
        qToLittleEndian<quint32>(7, n.data());
        qToLittleEndian<quint32>(m_count, n.data() + 4);
        return out + n + m_body;
    }

private:
    // Writes what both entry kinds begin with: type, a padding byte, the 16-bit name length, the
    // padded name and a serial. For the name "A" that is 4 + 4 + 4 = 12 bytes, and the value
    // follows.
    void header(char type, const QByteArray &name)
    {
        m_body += type;
        m_body += '\0';
        QByteArray length(2, '\0');
        qToLittleEndian<quint16>(quint16(name.size()), length.data());
        m_body += length + name + QByteArray((4 - name.size() % 4) % 4, '\0');
        u32(1); // last-change serial
    }
    void u32(quint32 value)
    {
        QByteArray b(4, '\0');
        qToLittleEndian(value, b.data());
        m_body += b;
    }
    QByteArray m_body;
    // Must grow by one with each entry added to m_body, since data() writes it as the entry count.
    quint32 m_count = 0;
};

TEST(X11Settings, ReadsTheDoubleClickTimeAndRefusesMalformedData)
{
    const QByteArray data = SettingsBuilder()
                                .string("Net/ThemeName", "Adwaita")
                                .integer("Net/DoubleClickTime", 250)
                                .integer("Gtk/CursorThemeSize", 24)
                                .data();
    EXPECT_EQ(xsettingsInteger(data, "Net/DoubleClickTime"), 250);
    EXPECT_EQ(xsettingsInteger(data, "Gtk/CursorThemeSize"), 24);
    EXPECT_EQ(xsettingsInteger(data, "Net/ThemeName"), std::nullopt) << "a string is no integer";
    EXPECT_EQ(xsettingsInteger(data, "Net/Missing"), std::nullopt);
    // The setting asked for is the last one, so every shorter prefix, from empty to one byte
    // short, has lost part of it and must give no value.
    for (int cut = 0; cut < data.size(); ++cut)
        EXPECT_EQ(xsettingsInteger(data.left(cut), "Gtk/CursorThemeSize"), std::nullopt) << "cut at " << cut;
    // The string stands before the integer, so the reader has to step over it to reach the setting
    // asked for.
    QByteArray huge = SettingsBuilder().string("A", "xy").integer("Net/DoubleClickTime", 1).data();
    // The offset is the 12 bytes before the entries, 8 for type, name length and padded "A", and 4
    // for the serial. The new length is far beyond the data, and rounding it up to a multiple of
    // four no longer fits a signed 32-bit number.
    qToLittleEndian<quint32>(0x7fffffff, huge.data() + 12 + 8 + 4); // the string's length
    EXPECT_EQ(xsettingsInteger(huge, "Net/DoubleClickTime"), std::nullopt);
}

} // namespace
