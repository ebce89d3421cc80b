/*
 * Opens a private X connection on the first question and asks XFixes to report new owners of one
 * selection. Later questions drain the queued events under the mutex and add the matching ones to
 * a running total. Without a display or XFixes the total stays 0.
 */
#include "Platform/workspace/linux/X11DragSelectionCounter.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace platform {

X11DragSelectionCounter::~X11DragSelectionCounter()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11DragSelectionCounter::start()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!ext || !ext->present || !it.rem) {
        xcb_disconnect(c);
        return false;
    }
    // XFixes expects the client to announce its version before other requests; the reply's content
    // is not needed.
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const char name[] = "XdndSelection";
    xcb_atom_t selection = XCB_ATOM_NONE;
    if (auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr)) {
        selection = reply->atom;
        free(reply);
    }
    xcb_xfixes_select_selection_input(c, it.data->root, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    // Stored only once the subscription is sent, so a non-null connection means that start()
    // succeeded.
    m_connection = c;
    m_firstEvent = ext->first_event;
    return true;
}

qint64 X11DragSelectionCounter::changeCount()
{
    std::lock_guard lock(m_mutex);
    if (!m_tried) {
        m_tried = true;
        start();
        return m_count;
    }
    if (!m_connection || xcb_connection_has_error(m_connection))
        return m_count;
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The mask drops the bit that marks events sent by other clients. Extension events are
        // numbered from a base the server assigns, hence the sum.
        if ((event->response_type & 0x7f) == m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            ++m_count;
        free(event);
    }
    return m_count;
}

} // namespace platform
