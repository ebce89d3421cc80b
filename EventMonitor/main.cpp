// KestrixEventMonitor <connection name>
// KestrixEventMonitor --keep-clipboard (KesClipboardKeeper.h)
//
// Forwards every global left-mouse down, up and dragged event to the main application, one frame each
// (KesMonitorProtocol.h), on the socket inherited as descriptor kMonitorSocketFd. Events come from
// XInput 2 raw events on the root window, read and mapped as the program's own input monitor reads them
// (Platform/rawinput). A pointer that moves absolutely may move without any raw motion, so the pointer's
// place is also looked at at each button event and, while the left button is held, between events: a move
// seen there is a drag. An event read from the server is preceded by its times (the server's and ours),
// so that the main application can count from when it happened rather than from when it arrived. The
// helper quits as soon as the main application's end of the socket goes away, or
// when a send fails.

#include "EventMonitor/KesClipboardKeeper.h"
#include "EventMonitor/protocol/KesMonitorProtocol.h"
#include "Platform/rawinput/RawInputMapper.h"
#include "Platform/rawinput/XInputRawConnection.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// A send that cannot finish in this time means the main application stopped reading: give up rather
// than hold the events back for ever.
constexpr int kSendTimeoutMs = 2000;
// How often the pointer is looked at while the left button is held (raw motion may be missing).
constexpr long kHeldPointerPollMs = 30;
constexpr std::uint32_t kLeftButton = 1;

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
    bool sendMessage(std::uint32_t eventType, const std::string &data,
                     const std::optional<kesmon::EventTimes> &times = std::nullopt);
    bool installMonitor();
    void handleEvent(xcb_generic_event_t *event);
    void pollHeldPointer();
    void forward(std::uint32_t type, const std::optional<platform::XInputRawConnection::Pointer> &pointer,
                 const std::optional<kesmon::EventTimes> &times = std::nullopt);
    void terminate();
    void cleanup();

    const char *m_portName;
    int m_port = -1;
    std::unique_ptr<platform::XInputRawConnection> m_raw;
    platform::RawInputMapper m_mapper;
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
    xcb_connection_t *conn = m_raw->connection();
    pollfd fds[2] = {{m_port, POLLIN, 0}, {xcb_get_file_descriptor(conn), POLLIN, 0}};
    while (!m_quit && !g_terminateRequested) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
            handleEvent(event);
            std::free(event);
            if (m_quit)
                break;
        }
        if (m_quit)
            break;
        if (xcb_connection_has_error(conn)) {
            logLine("Lost the X display");
            break;
        }
        xcb_flush(conn);
        const timespec heldPoll{0, kHeldPointerPollMs * 1000000L};
        const bool held = m_mapper.isButtonHeld(kLeftButton);
        if (ppoll(fds, 2, held ? &heldPoll : nullptr, &waiting) < 0 && errno != EINTR)
            break;
        if (held)
            pollHeldPointer();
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

bool KesMonitor::sendMessage(std::uint32_t eventType, const std::string &data,
                             const std::optional<kesmon::EventTimes> &times)
{
    if (!checkPort())
        return false;
    // The times and their event in one write, so that nothing comes between them.
    std::string frame =
        times ? kesmon::encodeFrame(kesmon::kEventTimes, kesmon::encodeEventTimes(*times)) : std::string();
    frame += kesmon::encodeFrame(eventType, data);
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
    m_raw = platform::XInputRawConnection::open();
    if (!m_raw)
        return false;
    m_monitorInstalled = m_raw->selectRawEvents(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                                                    XCB_INPUT_XI_EVENT_MASK_RAW_MOTION,
                                                true);
    return m_monitorInstalled;
}

void KesMonitor::handleEvent(xcb_generic_event_t *event)
{
    const auto raw = m_raw->decode(event);
    if (!raw)
        return;
    // Before the round trips below, which are no part of when the event happened.
    const kesmon::EventTimes times{raw->time, kesmon::monotonicMicroseconds()};
    using Input = platform::RawInputMapper::Input;
    // Motion with no button held is forwarded nowhere: it costs no round trip.
    const bool motion = raw->input == Input::Motion;
    std::optional<platform::XInputRawConnection::Pointer> pointer;
    if (!motion || m_mapper.isButtonHeld(kLeftButton))
        pointer = m_raw->queryPointer();
    if (pointer && motion) {
        m_mapper.setPointerPosition(pointer->position);
    } else if (pointer) {
        // The pointer moved without raw motion since it was last seen: a release there ends a drag.
        if (const auto moved = m_mapper.mapPointerPosition(pointer->position))
            forward(*moved, pointer);
        if (m_quit)
            return;
    }
    if (const std::optional<std::uint32_t> type = m_mapper.map(raw->input, raw->detail))
        forward(*type, pointer, times);
}

void KesMonitor::pollHeldPointer()
{
    const std::optional<platform::XInputRawConnection::Pointer> pointer = m_raw->queryPointer();
    if (!pointer)
        return;
    if (const auto moved = m_mapper.mapPointerPosition(pointer->position))
        forward(*moved, pointer);
}

void KesMonitor::forward(std::uint32_t type,
                         const std::optional<platform::XInputRawConnection::Pointer> &pointer,
                         const std::optional<kesmon::EventTimes> &times)
{
    if (kesmon::isForwardedEventType(type))
        sendMessage(type, kesmon::encodeWindowNumber(pointer ? m_raw->applicationWindow(*pointer) : 0),
                    times);
}

void KesMonitor::terminate()
{
    logLine("Event monitor will terminate");
    cleanup();
}

void KesMonitor::cleanup()
{
    if (m_raw) {
        if (m_monitorInstalled && !xcb_connection_has_error(m_raw->connection()))
            m_raw->selectRawEvents(0);
        m_monitorInstalled = false;
        m_raw.reset();
    }
    if (m_port >= 0) {
        close(m_port);
        m_port = -1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], kesmon::KesClipboardKeeper::kArgument) == 0)
        return kesmon::KesClipboardKeeper::run(STDIN_FILENO, STDOUT_FILENO);
    openlog("KestrixEventMonitor", LOG_PID, LOG_USER);
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    KesMonitor monitor(argc, argv);
    return monitor.run();
}
