// KestrixEventMonitor <connection name>
//
// Forwards every global left-mouse down, up and dragged event to the main application, one frame each
// (KesMonitorProtocol.h), on the socket inherited as descriptor kMonitorSocketFd. Events come from
// XInput 2 raw events on the root window, which arrive whatever window has the pointer or a grab. The
// helper quits as soon as the main application's end of the socket goes away, or when a send fails.

#include "EventMonitor/KesMonitorProtocol.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {

// A send that cannot finish in this time means the main application stopped reading: give up rather
// than hold the events back for ever.
constexpr int kSendTimeoutMs = 2000;

volatile std::sig_atomic_t g_terminateRequested = 0;

void onTerminateSignal(int)
{
    g_terminateRequested = 1;
}

void logLine(const char *line)
{
    syslog(LOG_NOTICE, "%s", line);
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

class KesMonitor {
public:
    KesMonitor(int argc, char **argv) : m_portName(argc >= 2 ? argv[1] : nullptr) {}
    ~KesMonitor() { cleanup(); }

    int run();

private:
    bool checkPort();
    bool sendMessage(std::uint32_t eventType, const std::string &data);
    bool installMonitor();
    void handleEvent(xcb_generic_event_t *event);
    std::int64_t windowUnderPointer();
    xcb_window_t clientWindow(xcb_window_t topLevel);
    void terminate();
    void cleanup();

    const char *m_portName;
    int m_port = -1;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::uint8_t m_xinputOpcode = 0;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    std::vector<std::uint8_t> m_buttonMap;
    kesmon::LeftButtonTracker m_tracker;
    bool m_monitorInstalled = false;
    bool m_quit = false;
};

int KesMonitor::run()
{
    logLine("Event monitor started");
    // The name only labels the connection; the socket itself was inherited.
    m_port = m_portName ? kesmon::kMonitorSocketFd : -1;
    if (!checkPort()) {
        terminate();
        return 0;
    }
    const int flags = fcntl(m_port, F_GETFL);
    fcntl(m_port, F_SETFL, flags | O_NONBLOCK);
    if (!installMonitor()) {
        logLine("Cannot watch the pointer: no X display with XInput 2");
        terminate();
        return 1;
    }

    // Termination signals stay blocked except inside ppoll, so that one cannot slip in between the
    // flag check and the wait.
    sigset_t blocked, waiting;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &waiting);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);
    pollfd fds[2] = {{m_port, POLLIN, 0}, {xcb_get_file_descriptor(m_conn), POLLIN, 0}};
    while (!m_quit && !g_terminateRequested) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
            handleEvent(event);
            std::free(event);
            if (m_quit)
                break;
        }
        if (m_quit)
            break;
        if (xcb_connection_has_error(m_conn)) {
            logLine("Lost the X display");
            break;
        }
        xcb_flush(m_conn);
        if (ppoll(fds, 2, nullptr, &waiting) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            // The main application never writes; readable means closed (or bytes to discard).
            char scratch[256];
            const ssize_t n = recv(m_port, scratch, sizeof scratch, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) ||
                (fds[0].revents & (POLLHUP | POLLERR))) {
                close(m_port);
                m_port = -1;
                checkPort();
            }
        }
    }
    terminate();
    return 0;
}

bool KesMonitor::checkPort()
{
    struct stat st {};
    if (m_port < 0 || fstat(m_port, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        logLine("Port became invalid");
        m_quit = true;
        return false;
    }
    return true;
}

bool KesMonitor::sendMessage(std::uint32_t eventType, const std::string &data)
{
    if (!checkPort())
        return false;
    const std::string frame = kesmon::encodeFrame(eventType, data);
    std::size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    while (sent < frame.size()) {
        const ssize_t n = send(m_port, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd out{m_port, POLLOUT, 0};
        poll(&out, 1, static_cast<int>(left.count()));
    }
    if (sent < frame.size()) {
        m_quit = true;
        return false;
    }
    return true;
}

bool KesMonitor::installMonitor()
{
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_conn))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    m_root = it.data->root;

    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_conn, &xcb_input_id);
    if (!ext || !ext->present)
        return false;
    m_xinputOpcode = ext->major_opcode;
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(m_conn, xcb_input_xi_query_version(m_conn, 2, 2), nullptr);
    const bool hasXi2 = version && version->major_version >= 2;
    std::free(version);
    if (!hasXi2)
        return false;

    const char *wmState = "WM_STATE";
    if (auto *atom = xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 1, std::strlen(wmState), wmState),
                                           nullptr)) {
        m_wmState = atom->atom;
        std::free(atom);
    }
    // Raw events carry the physical button; the pointer mapping says which one acts as the left one.
    if (auto *mapping = xcb_get_pointer_mapping_reply(m_conn, xcb_get_pointer_mapping(m_conn), nullptr)) {
        const std::uint8_t *map = xcb_get_pointer_mapping_map(mapping);
        m_buttonMap.assign(map, map + xcb_get_pointer_mapping_map_length(mapping));
        std::free(mapping);
    }

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                     XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    xcb_generic_error_t *error =
        xcb_request_check(m_conn, xcb_input_xi_select_events_checked(m_conn, m_root, 1, &selection.head));
    if (error) {
        std::free(error);
        return false;
    }
    m_monitorInstalled = true;
    return true;
}

void KesMonitor::handleEvent(xcb_generic_event_t *event)
{
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_xinputOpcode)
        return;
    std::optional<std::uint32_t> type;
    switch (generic->event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        const auto *raw = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event);
        std::uint32_t button = raw->detail;
        if (button >= 1 && button <= m_buttonMap.size())
            button = m_buttonMap[button - 1];
        type = m_tracker.map(generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS
                                 ? kesmon::PointerInput::ButtonPress
                                 : kesmon::PointerInput::ButtonRelease,
                             button);
        break;
    }
    case XCB_INPUT_RAW_MOTION:
        type = m_tracker.map(kesmon::PointerInput::Motion);
        break;
    default:
        break;
    }
    if (type)
        sendMessage(*type, kesmon::encodeWindowNumber(windowUnderPointer()));
}

std::int64_t KesMonitor::windowUnderPointer()
{
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr);
    if (!pointer)
        return 0;
    const xcb_window_t child = pointer->child;
    std::free(pointer);
    return child == XCB_WINDOW_NONE ? 0 : clientWindow(child);
}

// The window manager puts each application window in a frame of its own; the application's window is
// the one below it that carries WM_STATE. Unmanaged windows (menus, popups) are their own top level.
xcb_window_t KesMonitor::clientWindow(xcb_window_t topLevel)
{
    constexpr std::size_t kMaxWindowsSearched = 64;
    std::deque<xcb_window_t> queue{topLevel};
    std::size_t searched = 0;
    while (!queue.empty() && searched++ < kMaxWindowsSearched && m_wmState != XCB_ATOM_NONE) {
        const xcb_window_t window = queue.front();
        queue.pop_front();
        xcb_get_property_reply_t *state = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, m_wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
        const bool isClient = state && state->type != XCB_ATOM_NONE;
        std::free(state);
        if (isClient)
            return window;
        if (xcb_query_tree_reply_t *tree =
                xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), nullptr)) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            queue.insert(queue.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
    }
    return topLevel;
}

void KesMonitor::terminate()
{
    logLine("Event monitor will terminate");
    cleanup();
}

void KesMonitor::cleanup()
{
    if (m_conn) {
        if (m_monitorInstalled && !xcb_connection_has_error(m_conn)) {
            struct {
                xcb_input_event_mask_t head;
                std::uint32_t mask;
            } none{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, 0};
            xcb_input_xi_select_events(m_conn, m_root, 1, &none.head);
            xcb_flush(m_conn);
        }
        m_monitorInstalled = false;
        xcb_disconnect(m_conn);
        m_conn = nullptr;
    }
    if (m_port >= 0) {
        close(m_port);
        m_port = -1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    openlog("KestrixEventMonitor", LOG_PID, LOG_USER);
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    KesMonitor monitor(argc, argv);
    return monitor.run();
}
