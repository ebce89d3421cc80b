/*
 * Asks the X server which colour the tray manager wants its icons drawn in. Each query opens a
 * connection, looks up the selection and property atoms, finds the window that owns the selection
 * and reads the colour property from it. trayForegroundFromColors then turns the first three
 * values into a colour. A failure at any step leaves the result empty, and the connection is
 * closed on every path.
 */
#include "Platform/trayhost/linux/X11TrayHost.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr int kColorCardinals = 12;
constexpr quint32 kMaxChannel = 0xffff;

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    // The argument 1 means "only if it exists": a name that no client has interned yields
    // XCB_ATOM_NONE instead of a new atom. A missing reply is mapped to the same value, so callers
    // test for one thing.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

class X11TrayHost final : public TrayHost {
public:
    std::optional<QColor> iconForegroundColor() override
    {
        int screen = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screen);
        // xcb_connect returns an object even when it fails, so the error has to be asked for, and
        // the failed connection still needs xcb_disconnect.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return std::nullopt;
        }
        std::optional<QColor> color;
        // There is one such selection per screen; on screen 0 the name is _NET_SYSTEM_TRAY_S0.
        const xcb_atom_t selection =
            internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
        const xcb_atom_t colorsAtom = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
        xcb_get_selection_owner_reply_t *owner =
            selection == XCB_ATOM_NONE
                ? nullptr
                : xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                                nullptr);
        if (owner && owner->owner != XCB_WINDOW_NONE && colorsAtom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t *property =
                xcb_get_property_reply(connection,
                                       xcb_get_property(connection, 0, owner->owner, colorsAtom,
                                                        XCB_ATOM_CARDINAL, 0, kColorCardinals),
                                       nullptr);
            // A missing property has format 0. One of another type may have format 32 but comes
            // without its value, so count is 0 and no colour results.
            if (property && property->format == 32) {
                const auto *values = static_cast<const quint32 *>(xcb_get_property_value(property));
                // The length is in bytes: a full value of 48 bytes gives 12 cardinals.
                const int count = xcb_get_property_value_length(property) / 4;
                color = trayForegroundFromColors(QList<quint32>(values, values + count));
            }
            std::free(property);
        }
        std::free(owner);
        xcb_disconnect(connection);
        return color;
    }
};

} // namespace

std::shared_ptr<TrayHost> makeX11TrayHost()
{
    return std::make_shared<X11TrayHost>();
}

std::optional<QColor> trayForegroundFromColors(const QList<quint32> &colors)
{
    if (colors.size() < 3)
        return std::nullopt;
    const auto channel = [&](int i) {
        // Clamped before the narrowing to 16 bits: 0x10000 would otherwise wrap to 0, but gives
        // 0xffff here.
        return int(qMin(colors.at(i), kMaxChannel));
    };
    return QColor::fromRgba64(quint16(channel(0)), quint16(channel(1)), quint16(channel(2)));
}

} // namespace platform
