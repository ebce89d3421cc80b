#pragma once

// Reading the answer to a ConvertSelection request of ours: the property the owner wrote on our window,
// in one piece or incrementally (INCR), with a cap on the bytes taken. Shared by the clipboard agent and
// the PRIMARY selection watcher; each calls it on its own connection's thread.

#include <QByteArray>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace platform::x11 {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using XcbEventPtr = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;

/// Waits for the event the predicate picks, handling every other event as the connection's owner does;
/// null after the time-out.
using EventWaiter = std::function<XcbEventPtr(const std::function<bool(xcb_generic_event_t *)> &wanted,
                                              std::chrono::milliseconds timeout)>;

struct SelectionTransfer {
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = XCB_NONE;
    /// The property on window that the owner writes.
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t incrAtom = XCB_NONE;
    EventWaiter wait;
    /// How long an incremental transfer may wait for its next chunk.
    std::chrono::milliseconds chunkTimeout{1000};

    /// Reads and deletes the property. With a limit (bytes; negative: none), data that turns out larger
    /// is not taken: the answer is none and *tooLarge (when given) is set to its size as far as known.
    /// An incremental transfer given up that way keeps writing into the property, so the caller must use
    /// another property for later conversions (see abandoned).
    std::optional<QByteArray> read(qint64 limit, qint64 *tooLarge = nullptr);
    /// Whether the last read gave up an incremental transfer midway.
    bool abandoned = false;

private:
    std::optional<QByteArray> take(qint64 limit, xcb_atom_t *type, qint64 *tooLarge);
};

} // namespace platform::x11
