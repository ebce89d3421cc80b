// A minimal clipboard manager for the desktop tests, speaking the freedesktop protocol: it owns
// CLIPBOARD_MANAGER, and on a SAVE_TARGETS request it reads the listed targets (or all of them) from the
// CLIPBOARD owner, takes CLIPBOARD itself with the copies, and answers the request. It prints "ready"
// once it owns CLIPBOARD_MANAGER and "saved <n>" after each save. xcb only; no INCR (the tests' data is
// small).

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One connection, one window and one set of atoms serve every function below; main() fills them in
// before the first event is handled.
xcb_connection_t *c;
xcb_window_t window;
xcb_atom_t clipboard, manager, saveTargets, targets, multiple, transfer, atomPair;
// The copies from the latest save, keyed by target atom. Only the bytes are kept, so serve() uses
// the target itself as the property type.
std::map<xcb_atom_t, std::vector<char>> saved;

xcb_atom_t intern(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Waits for the SelectionNotify of our own conversion, answering nothing else meanwhile (requests to us
// wait in a list and are handled later).
std::vector<xcb_generic_event_t *> deferred;

// Fetches one target from the current CLIPBOARD owner through the transfer property on our window.
// Returns false when the owner refuses or the connection ends, and then leaves data and type
// untouched.
bool convert(xcb_atom_t target, std::vector<char> *data, xcb_atom_t *type)
{
    // Clears what an earlier conversion may have left, so that old bytes cannot pass for the new
    // answer.
    xcb_delete_property(c, window, transfer);
    xcb_convert_selection(c, window, clipboard, target, transfer, XCB_CURRENT_TIME);
    xcb_flush(c);
    for (;;) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            return false;
        // The top bit marks events sent by another client, as a selection owner's SelectionNotify
        // is, so it is masked off before comparing.
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
            const bool ok = notify->property != XCB_NONE;
            std::free(event);
            if (!ok)
                return false;
            // The 1 deletes the property once it is read. The length counts 4-byte units, so
            // 0x4000000 allows up to 256 MiB.
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                c, xcb_get_property(c, 1, window, transfer, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x4000000),
                nullptr);
            if (!reply)
                return false;
            const char *bytes = static_cast<const char *>(xcb_get_property_value(reply));
            const int length = xcb_get_property_value_length(reply);
            data->assign(bytes, bytes + length);
            *type = reply->type;
            std::free(reply);
            return true;
        }
        // Ownership moves to the list; the main loop handles the event later and frees it.
        deferred.push_back(event);
    }
}

// Tells the requestor that its conversion is over. A property of XCB_NONE means refusal; otherwise
// the data must already be in that property.
void reply(xcb_selection_request_event_t *request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
    xcb_flush(c);
}

void save(xcb_selection_request_event_t *request)
{
    std::vector<xcb_atom_t> wanted;
    if (request->property != XCB_NONE) {
        xcb_get_property_reply_t *list = xcb_get_property_reply(
            c, xcb_get_property(c, 0, request->requestor, request->property, XCB_ATOM_ATOM, 0, 0x10000),
            nullptr);
        if (list) {
            auto *atoms = static_cast<xcb_atom_t *>(xcb_get_property_value(list));
            // The length is in bytes and an atom takes 4, so 12 bytes give 3 atoms.
            wanted.assign(atoms, atoms + xcb_get_property_value_length(list) / 4);
            std::free(list);
        }
    }
    // Without a usable list from the requestor, the CLIPBOARD owner is asked what it offers.
    if (wanted.empty()) {
        std::vector<char> data;
        xcb_atom_t type = XCB_NONE;
        if (convert(targets, &data, &type)) {
            auto *atoms = reinterpret_cast<xcb_atom_t *>(data.data());
            wanted.assign(atoms, atoms + data.size() / 4);
        }
    }
    saved.clear();
    for (const xcb_atom_t target : wanted) {
        // These are protocol operations and not content; serve() builds its own TARGETS answer.
        if (target == targets || target == multiple || target == saveTargets)
            continue;
        std::vector<char> data;
        xcb_atom_t type = XCB_NONE;
        // A target the owner refuses is left out, and the others are still saved.
        if (convert(target, &data, &type))
            saved[target] = data;
    }
    // Ownership changes only after the copying, because from here on CLIPBOARD conversions come to
    // this window. It also comes before the reply, which tells the requestor that the save is
    // done.
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    reply(request, request->property == XCB_NONE ? request->target : request->property);
    std::printf("saved %zu\n", saved.size());
    std::fflush(stdout);
}

void serve(xcb_selection_request_event_t *request)
{
    // A requestor may name no property; the target atom then serves as the property name.
    xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
    if (request->target == targets) {
        // TARGETS lists itself first, so two saved targets give a list of three atoms.
        std::vector<xcb_atom_t> list{targets};
        for (const auto &entry : saved)
            list.push_back(entry.first);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                            uint32_t(list.size()), list.data());
    } else if (saved.count(request->target)) {
        const std::vector<char> &data = saved[request->target];
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                            uint32_t(data.size()), data.data());
    } else {
        property = XCB_NONE;
    }
    reply(request, property);
}

void handle(xcb_generic_event_t *event)
{
    // Other events, such as the loss of a selection, are ignored, so the saved copies stay until
    // the next save.
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return;
    auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
    if (request->selection == manager && request->target == saveTargets)
        save(request);
    else if (request->selection == clipboard)
        serve(request);
    else
        reply(request, XCB_NONE);
}

} // namespace

int main()
{
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name selects, as the setup data lists the screens in order.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    window = xcb_generate_id(c);
    // The window is never mapped; it exists to own the selections and to receive converted data.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
    clipboard = intern("CLIPBOARD");
    manager = intern("CLIPBOARD_MANAGER");
    saveTargets = intern("SAVE_TARGETS");
    targets = intern("TARGETS");
    multiple = intern("MULTIPLE");
    transfer = intern("_TEST_MANAGER_TRANSFER");
    atomPair = intern("ATOM_PAIR");
    // Taken and flushed before "ready" is printed, so a test that waits for that line can send its
    // request at once.
    xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        handle(event);
        std::free(event);
        while (!deferred.empty()) {
            xcb_generic_event_t *later = deferred.front();
            // The event leaves the list before it is handled, since a save may append more events
            // to the same list.
            deferred.erase(deferred.begin());
            handle(later);
            std::free(later);
        }
    }
    return 0;
}
