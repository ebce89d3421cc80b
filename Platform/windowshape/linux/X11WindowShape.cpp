/*
 * Turns a region into X rectangles and sets them as the window's bounding shape on the toolkit's
 * connection.
 */
#include "Platform/windowshape/linux/X11WindowShape.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>

namespace platform {

void X11WindowShape::setBoundingRegion(QWindow *window, const QRegion &pixels)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window)
        return;
    // winId() creates the native window if needed, so the id is valid for the requests below.
    const auto id = xcb_window_t(window->winId());
    if (pixels.isEmpty()) {
        // A mask of XCB_NONE removes the shape; setting a list of zero rectangles would instead
        // leave nothing of the window visible.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    } else {
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(size_t(pixels.rectCount()));
        // The protocol has 16-bit fields, so positions must lie within -32768 to 32767 and sizes
        // within 65535.
        for (const QRect &r : pixels)
            rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        // The banded ordering is a promise to the server; QRegion keeps it by storing its
        // rectangles in bands sorted by y, then x.
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                             id, 0, 0, uint32_t(rects.size()), rects.data());
    }
    // xcb buffers requests, so without a flush the change could wait for later traffic.
    xcb_flush(connection);
}

} // namespace platform
