/*
 * Keeps a set of override-redirect windows that is emptied by each button press and filled by the
 * map notices that follow it. The first question connects and subscribes on the root window; later
 * ones drain the event queue in order and return the set. The set lives on between questions, so a
 * question that finds no new events returns the same windows again.
 */
#include "Platform/workspace/linux/X11PressOrderTracker.h"

#include <xcb/xinput.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

X11PressOrderTracker::~X11PressOrderTracker()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11PressOrderTracker::start()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    const xcb_query_extension_reply_t *ext =
        xcb_connection_has_error(c) ? nullptr : xcb_get_extension_data(c, &xcb_input_id);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!ext || !ext->present || !it.rem) {
        xcb_disconnect(c);
        return false;
    }
    // The server has to know the client's XInput 2 version before it accepts the event selection
    // below.
    free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    // The request expects the mask words directly behind the header, so both sit in one struct and
    // a pointer to the header covers them.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    xcb_input_xi_select_events(c, it.data->root, 1, &selection.head);
    // Substructure notices on the root report its direct children being mapped, unmapped and
    // destroyed.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, it.data->root, XCB_CW_EVENT_MASK, &mask);
    m_connection = c;
    m_xinputOpcode = ext->major_opcode;
    return true;
}

QSet<xcb_window_t> X11PressOrderTracker::windowsMappedSinceLastPress()
{
    std::lock_guard lock(m_mutex);
    if (!m_tried) {
        m_tried = true;
        start();
        return {};
    }
    if (!m_connection || xcb_connection_has_error(m_connection))
        return {};
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // Order matters here: press, map A, press, map B leaves only B, because the second press
    // clears A.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
            // Extensions share the generic event type, so the opcode must match as well as the
            // event number.
            if (generic->extension == m_xinputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
                m_mappedSincePress.clear();
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (map->override_redirect)
                m_mappedSincePress.insert(map->window);
        } else if (type == XCB_UNMAP_NOTIFY) {
            m_mappedSincePress.remove(reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window);
        } else if (type == XCB_DESTROY_NOTIFY) {
            m_mappedSincePress.remove(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window);
        }
        free(event);
    }
    return m_mappedSincePress;
}

} // namespace platform
