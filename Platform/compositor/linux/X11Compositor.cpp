/*
 * Follows the owner of the compositing manager's selection over a private xcb connection. The
 * first isRunning() or addObserver() call connects, subscribes to XFixes selection events, asks
 * for the owner and hooks the socket into the Qt event loop. From then on a socket wake-up drains
 * the events, asks again if one of them concerned the selection, and notifies the observers if the
 * answer changed.
 */
#include "Platform/compositor/linux/X11Compositor.h"

#include "Platform/foundation/HandlerList.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <map>

namespace platform {

struct X11Compositor::Impl {
    QByteArray displayName;
    // Tells a null name, for which xcb reads $DISPLAY, from an empty one.
    bool haveDisplayName = false;
    bool started = false;
    // Without X11 (or without a usable connection) the answer is fixed.
    bool watching = false;
    // A setup step that gives up early leaves this at true.
    bool running = true;
    xcb_connection_t *connection = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    uint8_t xfixesFirstEvent = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    HandlerList handlers;

    ~Impl()
    {
        // The notifier watches the connection's descriptor, so it must go before the disconnect
        // closes it.
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    void start()
    {
        if (started)
            return;
        // Set before the checks, so a failed start is not repeated. The first call therefore has
        // to come once QGuiApplication knows its platform.
        started = true;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        int screenNumber = 0;
        connection = xcb_connect(haveDisplayName ? displayName.constData() : nullptr, &screenNumber);
        // xcb_connect() returns an object even on failure; it stays in connection for the
        // destructor to release.
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (!screens.rem || !xfixes || !xfixes->present)
            return;
        // XFixes expects the client to announce its version before other requests. The reply's
        // contents are not needed.
        std::free(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        // The 0 creates the atom if it does not exist yet, so a manager that starts later is
        // noticed too. Screen 0 gives _NET_WM_CM_S0.
        if (auto *reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
                nullptr)) {
            selection = reply->atom;
            std::free(reply);
        }
        if (selection == XCB_ATOM_NONE)
            return;
        xfixesFirstEvent = xfixes->first_event;
        // Subscribing before queryOwner() means that a change between the two still arrives as an
        // event.
        xcb_xfixes_select_selection_input(connection, screens.data->root, selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        watching = true;
        running = queryOwner();
        notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                         [this] { readEvents(); });
        xcb_flush(connection);
        // Waiting for the replies above may have moved events from the socket into xcb's queue,
        // where the notifier would not see them.
        readEvents();
    }

    bool queryOwner()
    {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection), nullptr);
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        return owned;
    }

    void readEvents()
    {
        if (xcb_connection_has_error(connection)) {
            // A broken socket would keep waking the event loop. The last known answer stands.
            notifier.reset();
            return;
        }
        bool now = running;
        // Asked again rather than read from the events, as several changes may arrive at once; the reply
        // may bring further events into the connection's queue, so the queue is read until it stays empty.
        for (bool changed = true; changed;) {
            changed = false;
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                // The mask drops the bit that marks events sent by other clients.
                if ((event->response_type & 0x7f) == xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
                    changed = true;
                std::free(event);
            }
            if (changed)
                now = queryOwner();
        }
        if (now == running)
            return;
        // Stored first, so a handler that calls isRunning() gets the new answer.
        running = now;
        handlers.notifyAll();
    }
};

X11Compositor::X11Compositor(const char *displayName) : d(std::make_unique<Impl>())
{
    d->haveDisplayName = displayName != nullptr;
    if (displayName)
        d->displayName = displayName;
}

X11Compositor::~X11Compositor() = default;

bool X11Compositor::isRunning()
{
    d->start();
    return d->running;
}

int X11Compositor::addObserver(Handler handler)
{
    d->start();
    return d->handlers.add(std::move(handler));
}

void X11Compositor::removeObserver(int token)
{
    d->handlers.remove(token);
}

} // namespace platform
