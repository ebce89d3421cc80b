/*
 * Builds the stacking list of visible windows and assigns each a numeric layer. The window
 * manager's client list and the root's children are joined into one bottom-to-top sequence, then
 * all property requests are sent, and only then are the replies read. Each window that passes the
 * filter gets its layer from x11LayerForWindow and is put at the head of the result, which turns
 * the order round to front to back.
 */
#include "Platform/workspace/linux/X11WindowList.h"

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// The reply struct is filled only when the call succeeded, so on failure it is neither read nor
// wiped. On success the atoms are copied out before the wipe releases them.
QList<xcb_atom_t> atomList(xcb_ewmh_get_atoms_reply_t &reply, bool ok)
{
    QList<xcb_atom_t> atoms;
    if (!ok)
        return atoms;
    for (uint32_t i = 0; i < reply.atoms_len; ++i)
        atoms.append(reply.atoms[i]);
    xcb_ewmh_get_atoms_reply_wipe(&reply);
    return atoms;
}

// One window's outstanding requests. Keeping the cookies lets the requests for all windows travel
// together, instead of waiting for seven replies per window in turn.
struct Pending {
    xcb_window_t window;
    bool fromClientList;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t pid, types, states, extents;
};

} // namespace

int x11LayerForWindow(const xcb_ewmh_connection_t &ewmh, const QList<xcb_atom_t> &types,
                      const QList<xcb_atom_t> &states, bool overrideRedirect, bool *isPopup, bool *isDesktop)
{
    struct TypeLayer {
        xcb_atom_t type;
        int layer;
        bool popup;
    };
    const TypeLayer table[] = {
        {ewmh._NET_WM_WINDOW_TYPE_NORMAL, X11WindowLayer::Normal, false},
        {ewmh._NET_WM_WINDOW_TYPE_DIALOG, X11WindowLayer::Normal, false},
        {ewmh._NET_WM_WINDOW_TYPE_SPLASH, X11WindowLayer::Normal, false},
        {ewmh._NET_WM_WINDOW_TYPE_UTILITY, X11WindowLayer::Above, false},
        {ewmh._NET_WM_WINDOW_TYPE_TOOLBAR, X11WindowLayer::Above, false},
        {ewmh._NET_WM_WINDOW_TYPE_MENU, X11WindowLayer::Above, false},
        {ewmh._NET_WM_WINDOW_TYPE_DOCK, X11WindowLayer::Dock, false},
        {ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION, X11WindowLayer::Notification, true},
        {ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, X11WindowLayer::PopupMenu, true},
        {ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU, X11WindowLayer::PopupMenu, true},
        {ewmh._NET_WM_WINDOW_TYPE_COMBO, X11WindowLayer::PopupMenu, true},
        {ewmh._NET_WM_WINDOW_TYPE_TOOLTIP, X11WindowLayer::Help, true},
        {ewmh._NET_WM_WINDOW_TYPE_DND, X11WindowLayer::DragIcon, true},
    };
    if (isDesktop)
        *isDesktop = types.contains(ewmh._NET_WM_WINDOW_TYPE_DESKTOP);
    // The starting point for a window without a known type: an override-redirect window is taken
    // for a menu, any other for a normal window.
    int layer = overrideRedirect ? X11WindowLayer::PopupMenu : X11WindowLayer::Normal;
    bool popup = overrideRedirect;
    bool typed = false;
    for (xcb_atom_t type : types) { // the first type the table knows decides, as EWMH orders them
        for (const TypeLayer &entry : table) {
            // An atom that could not be interned is None; skipping such entries keeps a None in
            // the window's types from matching.
            if (entry.type != XCB_ATOM_NONE && entry.type == type) {
                layer = entry.layer;
                // The layer is replaced but the pop-up flag only ever gets set: an
                // override-redirect window typed as normal ends up on layer 0 and still counts as
                // a pop-up.
                popup = popup || entry.popup;
                typed = true;
                break;
            }
        }
        if (typed)
            break;
    }
    // States shift normal windows only. A dialog with the "above" state moves from 0 to 3, while a
    // dock with it stays at 20. When both states are set, "above" wins.
    if (layer == X11WindowLayer::Normal) {
        if (states.contains(ewmh._NET_WM_STATE_ABOVE))
            layer = X11WindowLayer::Above;
        else if (states.contains(ewmh._NET_WM_STATE_BELOW))
            layer = X11WindowLayer::Below;
    }
    if (isPopup)
        *isPopup = popup;
    return layer;
}

QList<X11WindowListEntry> x11OnScreenWindows(xcb_connection_t *c, xcb_ewmh_connection_t &ewmh, int screen)
{
    QList<X11WindowListEntry> out;
    if (!c || screen < 0 || screen >= ewmh.nb_screens)
        return out;
    const xcb_window_t root = ewmh.screens[screen]->root;

    const auto stackingCookie = xcb_ewmh_get_client_list_stacking(&ewmh, screen);
    const auto treeCookie = xcb_query_tree(c, root);
    xcb_ewmh_get_windows_reply_t stacking;
    const bool haveStacking =
        xcb_ewmh_get_client_list_stacking_reply(&ewmh, stackingCookie, &stacking, nullptr);
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, treeCookie, nullptr);

    // Bottom to top, as both lists give them; clients first, the override-redirect children above them.
    std::vector<std::pair<xcb_window_t, bool>> windows;
    if (haveStacking) {
        for (uint32_t i = 0; i < stacking.windows_len; ++i)
            windows.emplace_back(stacking.windows[i], true);
        xcb_ewmh_get_windows_reply_wipe(&stacking);
    }
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        // Without a client list, the root's mapped children stand in for the clients.
        for (int i = 0; i < count; ++i)
            windows.emplace_back(children[i], false);
        free(tree);
    }

    std::vector<Pending> pending;
    pending.reserve(windows.size());
    // A client that is a direct child of the root occurs twice here, once from each list; the
    // filter below drops the second one unless it is override-redirect.
    for (const auto &[w, fromClientList] : windows) {
        pending.push_back({w, fromClientList, xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                           xcb_translate_coordinates(c, w, root, 0, 0), xcb_ewmh_get_wm_pid(&ewmh, w),
                           xcb_ewmh_get_wm_window_type(&ewmh, w), xcb_ewmh_get_wm_state(&ewmh, w),
                           xcb_ewmh_get_frame_extents(&ewmh, w)});
    }

    for (const Pending &p : pending) {
        // A window may be destroyed between the listing and these replies. Its replies are then
        // null, and the filter below leaves it out. All replies are collected before filtering, so
        // that none stays behind on the connection.
        xcb_get_window_attributes_reply_t *attrs = xcb_get_window_attributes_reply(c, p.attributes, nullptr);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, p.geometry, nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(c, p.origin, nullptr);
        uint32_t pid = 0;
        const bool havePid = xcb_ewmh_get_wm_pid_reply(&ewmh, p.pid, &pid, nullptr);
        xcb_ewmh_get_atoms_reply_t typesReply, statesReply;
        const QList<xcb_atom_t> types =
            atomList(typesReply, xcb_ewmh_get_wm_window_type_reply(&ewmh, p.types, &typesReply, nullptr));
        const QList<xcb_atom_t> states =
            atomList(statesReply, xcb_ewmh_get_wm_state_reply(&ewmh, p.states, &statesReply, nullptr));
        xcb_ewmh_get_extents_reply_t extents{};
        const bool haveExtents = xcb_ewmh_get_frame_extents_reply(&ewmh, p.extents, &extents, nullptr);

        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool overrideRedirect = attrs && attrs->override_redirect;
        // A root child counts when it is an override-redirect window, or a top-level window when the
        // window manager keeps no client list.
        const bool wanted =
            viewable && geometry && origin && (p.fromClientList || overrideRedirect || !haveStacking);
        if (wanted) {
            X11WindowListEntry entry;
            entry.window = p.window;
            // A missing pid, or one beyond the signed 32-bit range, is reported as 0.
            entry.pid = havePid && pid <= uint32_t(INT32_MAX) ? qint32(pid) : 0;
            entry.overrideRedirect = overrideRedirect;
            // The position comes from the translated origin, because the geometry's own x and y
            // are relative to the parent, which may be the window manager's frame.
            entry.clientBounds = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            entry.bounds = entry.clientBounds;
            // A client at (100, 130) sized 800x600 with extents of 1 left, 1 right, 30 top and 1
            // bottom gets bounds at (99, 100) sized 802x631.
            if (haveExtents && !overrideRedirect)
                entry.bounds.adjust(-int(extents.left), -int(extents.top), int(extents.right),
                                    int(extents.bottom));
            bool desktop = false;
            entry.layer = x11LayerForWindow(ewmh, types, states, overrideRedirect, &entry.isPopup, &desktop);
            // The sequence runs from bottom to top, so prepending leaves the topmost window first,
            // with the override-redirect children ahead of the clients.
            if (!desktop)
                out.prepend(entry); // front to back
        }
        free(attrs);
        free(geometry);
        free(origin);
    }
    return out;
}

} // namespace platform
