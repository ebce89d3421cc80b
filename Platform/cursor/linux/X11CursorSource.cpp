/*
 * Reads the live cursor through XFixes on an xcb connection of its own and the themed cursors
 * through libXcursor, and converts both with cursorImageFromARGB32. The connection is opened when
 * either path first needs it, and the theme is resolved on the first request for a standard
 * cursor; each is tried once and the outcome kept. The two public lookups hold one mutex
 * throughout, so the private helpers expect it to be locked. A small parser picks the theme and
 * size out of the root window's resource text.
 */
#include "Platform/cursor/linux/X11CursorSource.h"

#include <QByteArrayList>

#include <X11/Xcursor/Xcursor.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr int kDefaultCursorSize = 24;

class X11CursorSource final : public CursorSource {
public:
    ~X11CursorSource() override
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    std::optional<CursorImage> currentCursor() override
    {
        std::lock_guard lock(m_mutex);
        if (!connect() || !m_hasXFixes)
            return std::nullopt;
        xcb_xfixes_get_cursor_image_and_name_reply_t *reply = xcb_xfixes_get_cursor_image_and_name_reply(
            m_connection, xcb_xfixes_get_cursor_image_and_name(m_connection), nullptr);
        if (!reply)
            return std::nullopt;
        CursorImage cursor;
        const int width = reply->width, height = reply->height;
        const int length = xcb_xfixes_get_cursor_image_and_name_cursor_image_length(reply);
        // Keeps the copy within the reply: a 24 × 24 cursor needs 576 pixels. If there are fewer,
        // the cursor still carries its hotspot and name, but no image.
        if (static_cast<qint64>(width) * height <= length) {
            const QImage image = cursorImageFromARGB32(
                xcb_xfixes_get_cursor_image_and_name_cursor_image(reply), width, height);
            if (!image.isNull())
                cursor.representations.append(image);
        }
        cursor.hotspot = QPoint(reply->xhot, reply->yhot);
        cursor.name = QString::fromUtf8(xcb_xfixes_get_cursor_image_and_name_name(reply),
                                        xcb_xfixes_get_cursor_image_and_name_name_length(reply));
        // The pixels and the name lie inside the reply, so it is freed only after both were
        // copied.
        std::free(reply);
        return cursor;
    }

    std::optional<CursorImage> standardCursor(const QString &name) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_themeResolved)
            resolveTheme();
        // This reads theme files and needs no display connection, so it works even when connect()
        // failed. The theme may lack m_size, so the dimensions are taken from the loaded image.
        XcursorImage *loaded =
            XcursorLibraryLoadImage(name.toUtf8().constData(), m_theme.constData(), m_size);
        if (!loaded)
            return std::nullopt;
        CursorImage cursor;
        // The cast below reads the pixels as quint32, so a different size must stop the build.
        static_assert(sizeof(XcursorPixel) == sizeof(quint32));
        const QImage image =
            cursorImageFromARGB32(reinterpret_cast<const quint32 *>(loaded->pixels),
                                  static_cast<int>(loaded->width), static_cast<int>(loaded->height));
        if (!image.isNull())
            cursor.representations.append(image);
        cursor.hotspot = QPoint(static_cast<int>(loaded->xhot), static_cast<int>(loaded->yhot));
        cursor.name = name;
        XcursorImageDestroy(loaded);
        return cursor;
    }

private:
    bool connect()
    {
        if (m_triedConnecting)
            return m_connection != nullptr;
        // Set before the attempt, so a missing display costs one try and not one per lookup.
        m_triedConnecting = true;
        int screenNumber = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
        // A failed xcb_connect() still returns an object that has to be disconnected to release
        // it.
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection)
                xcb_disconnect(connection);
            return false;
        }
        m_connection = connection;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // xcb can only step through the screens: display ":0.1" gives screen number 1, hence one
        // step.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            m_root = screens.data->root;
        // XFixes answers cursor requests only after the client said which version it speaks.
        xcb_xfixes_query_version_reply_t *version = xcb_xfixes_query_version_reply(
            connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr);
        // The request for image and name together came with XFixes 2; an older server counts as
        // having none.
        m_hasXFixes = version && version->major_version >= 2;
        std::free(version);
        return true;
    }

    QByteArray rootResources()
    {
        if (!connect() || !m_root)
            return {};
        // The 1 asks only for an existing atom, since without one no window can have the property.
        // 16 is the length of the name.
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, 16, "RESOURCE_MANAGER"), nullptr);
        if (!atom)
            return {};
        const xcb_atom_t resourceManager = atom->atom;
        std::free(atom);
        if (resourceManager == XCB_ATOM_NONE)
            return {};
        // The length counts 32-bit units, so up to 4 MiB of text is read. The first 0 keeps the
        // property on the server.
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, resourceManager, XCB_ATOM_STRING, 0, 1 << 20), nullptr);
        if (!property)
            return {};
        // The property's bytes are not null-terminated, so the length is passed along. An absent
        // property gives an empty text.
        QByteArray text(static_cast<const char *>(xcb_get_property_value(property)),
                        xcb_get_property_value_length(property));
        std::free(property);
        return text;
    }

    void resolveTheme()
    {
        // Later changes to the environment or the resources are not picked up.
        m_themeResolved = true;
        const QByteArray resources = rootResources();
        QByteArray theme = qgetenv("XCURSOR_THEME");
        if (theme.isEmpty())
            theme = x11ResourceValue(resources, "Xcursor.theme").toUtf8();
        m_theme = theme.isEmpty() ? QByteArray("default") : theme;

        bool ok = false;
        int size = qEnvironmentVariableIntValue("XCURSOR_SIZE", &ok);
        // Zero, negative and unreadable sizes fall through: XCURSOR_SIZE=0 with "Xcursor.size: 32"
        // gives 32, and without that resource the default applies.
        if (!ok || size <= 0)
            size = x11ResourceValue(resources, "Xcursor.size").toInt(&ok);
        m_size = ok && size > 0 ? size : kDefaultCursorSize;
    }

    std::mutex m_mutex;
    xcb_connection_t *m_connection = nullptr;
    // 0 until connected, or if the screen was not found; rootResources() then returns nothing.
    xcb_window_t m_root = 0;
    bool m_triedConnecting = false;
    bool m_hasXFixes = false;
    bool m_themeResolved = false;
    QByteArray m_theme;
    int m_size = kDefaultCursorSize;
};

} // namespace

std::shared_ptr<CursorSource> makeX11CursorSource()
{
    return std::make_shared<X11CursorSource>();
}

QString x11ResourceValue(const QByteArray &resources, const QByteArray &name)
{
    for (const QByteArray &line : resources.split('\n')) {
        // Only the first colon separates key and value, so a value may contain more of them.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        QByteArray key = line.left(colon).trimmed();
        // A leading "*" is the loose form of a key: "*Xcursor.size: 32" also answers
        // "Xcursor.size". The first matching line wins.
        if (key.startsWith('*'))
            key.remove(0, 1);
        if (key == name)
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return {};
}

} // namespace platform
