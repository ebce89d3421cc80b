/*
 * Follows keyboard changes on a separate X connection and reports them through a callback. The
 * constructor stores the handler in State and then runs connect(), which selects the XKB events
 * and, as its last step, creates a socket notifier on the connection's descriptor. From then on
 * the Qt event loop drives the work: readable data leads to readEvents(), which drains the queue
 * and calls the handler at most once.
 */
#include "Platform/keyboard/linux/X11KeyboardLayoutWatcher.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <xcb/xcb.h>
// xcb's XKB header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr uint8_t kMappingNotify = 34; // the core event, sent to every client without selecting it
} // namespace

struct X11KeyboardLayoutWatcher::State {
    std::function<void()> handler;
    xcb_connection_t *connection = nullptr;
    uint8_t xkbEventBase = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~State()
    {
        // The notifier watches the connection's descriptor, so it has to go before xcb_disconnect
        // closes that descriptor.
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    bool connect()
    {
        xcb_connection_t *made = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(made)) {
            // xcb_connect returns an object even on failure, and it still has to be freed. Once
            // stored in State, the connection is closed by the destructor, also when a later step
            // fails.
            xcb_disconnect(made);
            return false;
        }
        connection = made;
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                         XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                         nullptr, nullptr, &xkbEventBase, nullptr))
            return false;
        const int32_t deviceId = xkb_x11_get_core_keyboard_device_id(connection);
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                  XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_KEY_ACTIONS;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        // Only the group: modifier changes (every Shift press) say nothing about what keys type.
        details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
        details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
        xcb_xkb_select_events_aux(connection, xcb_xkb_device_spec_t(deviceId), events, 0, 0, mapParts,
                                  mapParts, &details);
        // Requests wait in xcb's buffer; unflushed, the selection could stay there and no XKB
        // event would wake the notifier.
        xcb_flush(connection);
        notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                         [this] { readEvents(); });
        return true;
    }

    void readEvents()
    {
        bool changed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            // The top bit only marks events sent with SendEvent. Type 0 is an error, which the
            // test for a non-zero base keeps from counting as a change.
            const uint8_t type = event->response_type & 0x7f;
            changed = changed || type == kMappingNotify || (xkbEventBase && type == xkbEventBase);
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) {
            qWarning("Keyboard: the connection that follows layout changes broke; changes are read at the "
                     "next key press");
            // A broken socket keeps reporting itself readable, which would wake the event loop
            // again and again.
            notifier->setEnabled(false);
        }
        if (changed && handler)
            handler();
    }
};

X11KeyboardLayoutWatcher::X11KeyboardLayoutWatcher(std::function<void()> handler)
    : m_state(std::make_unique<State>())
{
    m_state->handler = std::move(handler);
    if (!m_state->connect())
        m_state->notifier.reset();
}

X11KeyboardLayoutWatcher::~X11KeyboardLayoutWatcher() = default;

// connect() creates the notifier last, so one exists only when the earlier steps succeeded.
bool X11KeyboardLayoutWatcher::isListening() const
{
    return m_state->notifier != nullptr;
}

} // namespace platform
