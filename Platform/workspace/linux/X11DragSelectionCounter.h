#pragma once

// Counts the owner changes of the drag-and-drop selection (XdndSelection) through XFixes, on a connection
// of its own. Every drag that carries data takes the selection when it starts, so a rising count tells a
// drag-and-drop apart from a text selection. No thread: each question makes one round trip, after which
// the server has delivered every change it made before, and counts the queued notices. Thread-safe.

#include <QtGlobal>

#include <mutex>

#include <xcb/xcb.h>

namespace platform {

class X11DragSelectionCounter {
public:
    X11DragSelectionCounter() = default;
    ~X11DragSelectionCounter();
    X11DragSelectionCounter(const X11DragSelectionCounter &) = delete;
    X11DragSelectionCounter &operator=(const X11DragSelectionCounter &) = delete;

    /// The changes counted since the first call (which starts counting and answers 0).
    qint64 changeCount();

private:
    bool start();

    std::mutex m_mutex;
    bool m_tried = false;
    xcb_connection_t *m_connection = nullptr;
    uint8_t m_firstEvent = 0;
    qint64 m_count = 0;
};

} // namespace platform
