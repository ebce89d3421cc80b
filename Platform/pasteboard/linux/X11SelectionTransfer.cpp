#include "Platform/pasteboard/linux/X11SelectionTransfer.h"

#include <algorithm>
#include <cstdint>

namespace platform::x11 {

std::optional<QByteArray> SelectionTransfer::take(qint64 limit, xcb_atom_t *type, qint64 *tooLarge)
{
    // A limit asks for one 32-bit unit more than it allows, so that larger data shows as bytes left over.
    const uint32_t units =
        limit < 0 ? UINT32_MAX / 4 : uint32_t(std::min<qint64>(limit / 4 + 1, qint64(UINT32_MAX / 4)));
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units),
        nullptr));
    if (!reply || reply->type == XCB_NONE)
        return std::nullopt;
    *type = reply->type;
    const int length = xcb_get_property_value_length(reply.get());
    if (reply->bytes_after > 0 || (limit >= 0 && length > limit)) {
        // Only a complete read deletes the property; the owner learns nothing more from us.
        xcb_delete_property(connection, window, property);
        xcb_flush(connection);
        if (tooLarge)
            *tooLarge = qint64(length) + qint64(reply->bytes_after);
        return std::nullopt;
    }
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
}

std::optional<QByteArray> SelectionTransfer::read(qint64 limit, qint64 *tooLarge)
{
    abandoned = false;
    xcb_atom_t type = XCB_NONE;
    std::optional<QByteArray> data = take(limit, &type, tooLarge);
    if (!data || type != incrAtom)
        return data;
    // Incremental: each new value of the property is the next chunk, an empty one ends it. Deleting the
    // announcement above asked for the first chunk.
    QByteArray all;
    for (;;) {
        XcbEventPtr event = wait(
            [this](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(e);
                return notify->window == window && notify->atom == property &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            chunkTimeout);
        if (!event) {
            abandoned = true;
            return std::nullopt;
        }
        const qint64 left = limit < 0 ? -1 : limit - all.size();
        qint64 chunkTooLarge = 0;
        std::optional<QByteArray> chunk = take(left, &type, &chunkTooLarge);
        if (!chunk) {
            abandoned = true;
            if (tooLarge && chunkTooLarge > 0)
                *tooLarge = all.size() + chunkTooLarge;
            return std::nullopt;
        }
        if (chunk->isEmpty())
            return all;
        all += *chunk;
    }
}

} // namespace platform::x11
