#pragma once

// Where cursor images come from: the cursor the desktop shows now, and the standard cursors of the
// current cursor theme by name ("left_ptr", "xterm", "pointer", ...). Both hand out images in one pixel
// layout, made by cursorImageFromARGB32, so that a live cursor and the theme's cursor it shows compare
// equal pixel for pixel. The X11 implementation reads the live cursor through XFixes and the theme
// through libXcursor; tests install the fake.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct CursorImage {
    /// The cursor's images, the one on screen first; each in QImage::Format_ARGB32_Premultiplied.
    QList<QImage> representations;
    QPoint hotspot;
    /// The cursor's name where the source knows one (diagnostics only).
    QString name;
};

class CursorSource {
public:
    virtual ~CursorSource();
    /// The cursor shown now; none when it cannot be read (no display, no XFixes).
    virtual std::optional<CursorImage> currentCursor() = 0;
    /// The current theme's cursor of that name at the theme's default size; none when the theme has none.
    virtual std::optional<CursorImage> standardCursor(const QString &name) = 0;

    /// The installed source; the X11 implementation until another is installed. Thread-safe.
    static std::shared_ptr<CursorSource> shared();
    /// Installs a source (nullptr restores the X11 implementation). Thread-safe.
    static void setShared(std::shared_ptr<CursorSource> source);
};

/// The image of 32-bit pixels as X11 hands cursors out (alpha in the top byte, then red, green and blue,
/// colour premultiplied by alpha), row by row without padding. Null for sizes of 0 or less.
QImage cursorImageFromARGB32(const quint32 *pixels, int width, int height);

} // namespace platform
