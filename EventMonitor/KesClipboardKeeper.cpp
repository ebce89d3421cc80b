#include "EventMonitor/KesClipboardKeeper.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace kesmon {

namespace {

using Clock = std::chrono::steady_clock;

// A requestor that stops taking the chunks of an incremental transfer is given up after this, as the
// application's clipboard agent does.
constexpr auto kTransferIdleTimeout = std::chrono::seconds(5);
constexpr std::size_t kIncrChunkBytes = 256 * 1024;

volatile std::sig_atomic_t g_stop = 0;

void onStopSignal(int)
{
    g_stop = 1;
}

void complain(const std::string &line)
{
    std::fprintf(stderr, "Clipboard keeper: %s\n", line.c_str());
    std::fflush(stderr);
}

std::uint64_t readLittleEndian(const std::string &input, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(input[at + std::size_t(i)]);
    return value;
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbPtr = std::unique_ptr<T, FreeDeleter>;

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    const std::string *data;
    std::size_t offset;
    Clock::time_point lastActivity;
};

class Keeper {
public:
    explicit Keeper(std::map<std::string, std::string> contents) : m_contents(std::move(contents)) {}
    ~Keeper()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool take();
    void serve();

private:
    xcb_atom_t atom(const std::string &name);
    void answer(const xcb_selection_request_event_t *request);
    bool convertOne(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool answerMultiple(xcb_window_t requestor, xcb_atom_t property);
    void continueTransfer(xcb_window_t window, xcb_atom_t property);

    std::map<std::string, std::string> m_contents;
    std::map<xcb_atom_t, const std::string *> m_served;
    std::vector<Transfer> m_transfers;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
    std::size_t m_chunkBytes = kIncrChunkBytes;
    xcb_atom_t m_clipboard = XCB_NONE, m_targets = XCB_NONE, m_multiple = XCB_NONE, m_timestamp = XCB_NONE,
               m_incr = XCB_NONE, m_atomPair = XCB_NONE;
};

xcb_atom_t Keeper::atom(const std::string &name)
{
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

bool Keeper::take()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        complain("cannot use the X display");
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_window = xcb_generate_id(m_connection);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, it.data->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    m_clipboard = atom("CLIPBOARD");
    m_targets = atom("TARGETS");
    m_multiple = atom("MULTIPLE");
    m_timestamp = atom("TIMESTAMP");
    m_incr = atom("INCR");
    m_atomPair = atom("ATOM_PAIR");
    for (const auto &[name, data] : m_contents) {
        const xcb_atom_t target = atom(name);
        if (target != XCB_NONE)
            m_served[target] = &data;
    }
    const uint32_t maximumRequestBytes = xcb_get_maximum_request_length(m_connection) * 4;
    m_chunkBytes =
        std::min<std::size_t>(kIncrChunkBytes, maximumRequestBytes > 4096 ? maximumRequestBytes / 2 : 1024);

    // A server time for the take: a zero-length append to our own property comes back with it.
    const xcb_atom_t timeProperty = atom("_KESTRIX_KEEPER_TIME");
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, timeProperty, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(m_connection);
    while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                           reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == timeProperty;
        if (found)
            m_time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (found)
            break;
    }
    xcb_set_selection_owner(m_connection, m_window, m_clipboard, m_time);
    XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    if (!owner || owner->owner != m_window) {
        complain("could not take the clipboard");
        return false;
    }
    return true;
}

void Keeper::serve()
{
    const int fd = xcb_get_file_descriptor(m_connection);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            bool cleared = false;
            if (type == XCB_SELECTION_REQUEST) {
                answer(reinterpret_cast<xcb_selection_request_event_t *>(event));
            } else if (type == XCB_SELECTION_CLEAR) {
                cleared = reinterpret_cast<xcb_selection_clear_event_t *>(event)->selection == m_clipboard;
            } else if (type == XCB_PROPERTY_NOTIFY) {
                auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (notify->state == XCB_PROPERTY_DELETE)
                    continueTransfer(notify->window, notify->atom);
            }
            std::free(event);
            if (cleared)
                return; // another program has the clipboard now: nothing left to keep
        }
        if (xcb_connection_has_error(m_connection) || g_stop)
            return;
        const auto now = Clock::now();
        std::erase_if(m_transfers,
                      [&](const Transfer &t) { return now - t.lastActivity > kTransferIdleTimeout; });
        xcb_flush(m_connection);
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, m_transfers.empty() ? 1000 : 500);
    }
}

void Keeper::answer(const xcb_selection_request_event_t *request)
{
    const xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
    bool ok = false;
    if (request->selection == m_clipboard) {
        if (request->target == m_multiple && request->property != XCB_NONE)
            ok = answerMultiple(request->requestor, property);
        else
            ok = convertOne(request->requestor, request->target, property);
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = ok ? property : XCB_NONE;
    xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
    xcb_flush(m_connection);
}

bool Keeper::answerMultiple(xcb_window_t requestor, xcb_atom_t property)
{
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x10000),
        nullptr));
    if (!reply || reply->format != 32)
        return false;
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    auto *pairs = static_cast<xcb_atom_t *>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> answered(pairs, pairs + count);
    for (int i = 0; i + 1 < count; i += 2) {
        if (answered[size_t(i + 1)] == XCB_NONE ||
            !convertOne(requestor, answered[size_t(i)], answered[size_t(i + 1)]))
            answered[size_t(i + 1)] = XCB_NONE;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, m_atomPair, 32,
                        uint32_t(answered.size()), answered.data());
    return true;
}

bool Keeper::convertOne(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
{
    if (target == m_targets) {
        std::vector<xcb_atom_t> list{m_targets, m_multiple, m_timestamp};
        for (const auto &entry : m_served)
            list.push_back(entry.first);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            uint32_t(list.size()), list.data());
        return true;
    }
    if (target == m_timestamp) {
        const uint32_t time = m_time;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &time);
        return true;
    }
    const auto it = m_served.find(target);
    if (it == m_served.end())
        return false;
    const std::string &data = *it->second;
    if (data.size() > m_chunkBytes) {
        // Large data goes in chunks: the requestor deletes the property to ask for the next one.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &mask);
        const uint32_t size = uint32_t(std::min<std::size_t>(data.size(), UINT32_MAX));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
        std::erase_if(m_transfers,
                      [&](const Transfer &t) { return t.requestor == requestor && t.property == property; });
        m_transfers.push_back({requestor, property, target, &data, 0, Clock::now()});
        return true;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                        uint32_t(data.size()), data.data());
    return true;
}

void Keeper::continueTransfer(xcb_window_t window, xcb_atom_t property)
{
    for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
        if (it->requestor != window || it->property != property)
            continue;
        const std::size_t length = std::min(m_chunkBytes, it->data->size() - it->offset);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, it->type, 8,
                            uint32_t(length), it->data->data() + it->offset);
        it->offset += length;
        it->lastActivity = Clock::now();
        if (length == 0)
            m_transfers.erase(it); // the empty chunk ended the transfer
        xcb_flush(m_connection);
        return;
    }
}

bool readAll(int fd, std::string &input, std::string &error)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::string("cannot read the contents: ") + std::strerror(errno);
            return false;
        }
        input.append(buffer, std::size_t(n));
        // Names and lengths come on top of the data; anything far beyond the limit is no contents of ours.
        if (input.size() > KesClipboardKeeper::kMaxTotalBytes + KesClipboardKeeper::kMaxTargets * 2048) {
            error = "the contents are larger than a keeper holds";
            return false;
        }
    }
}

} // namespace

bool KesClipboardKeeper::decode(const std::string &input, std::map<std::string, std::string> &targets,
                                std::string &error)
{
    targets.clear();
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (at < input.size()) {
        if (input.size() - at < 4) {
            error = "a record is cut short";
            return false;
        }
        const std::uint64_t nameLength = readLittleEndian(input, at, 4);
        at += 4;
        if (nameLength == 0 || nameLength > kMaxNameBytes) {
            error = "a target name is empty or too long";
            return false;
        }
        if (input.size() - at < nameLength + 8) {
            error = "a record is cut short";
            return false;
        }
        std::string name = input.substr(at, std::size_t(nameLength));
        at += std::size_t(nameLength);
        const std::uint64_t dataLength = readLittleEndian(input, at, 8);
        at += 8;
        if (dataLength > kMaxTotalBytes - total) {
            error = "the contents are larger than a keeper holds";
            return false;
        }
        total += dataLength;
        if (dataLength > input.size() - at) {
            error = "a record is cut short";
            return false;
        }
        if (targets.count(name)) {
            error = "the target " + name + " comes twice";
            return false;
        }
        targets.emplace(std::move(name), input.substr(at, std::size_t(dataLength)));
        at += std::size_t(dataLength);
        if (targets.size() > kMaxTargets) {
            error = "more targets than a keeper holds";
            return false;
        }
    }
    if (targets.empty()) {
        error = "no contents to keep";
        return false;
    }
    return true;
}

int KesClipboardKeeper::run(int inputFd, int readyFd)
{
    std::string input;
    std::string error;
    std::map<std::string, std::string> targets;
    if (!readAll(inputFd, input, error) || !decode(input, targets, error)) {
        complain(error);
        return 1;
    }
    // The standard descriptors stay taken (by /dev/null), so that no connection of ours lands on them.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0)
        ::dup2(null, inputFd);
    input.clear();
    input.shrink_to_fit();

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The application that started the keeper may already be gone: its session's hang-up is not ours.
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);

    Keeper keeper(std::move(targets));
    if (!keeper.take())
        return 1;
    const char ready[] = "ready\n";
    (void)::write(readyFd, ready, sizeof ready - 1);
    // From here on nothing is said: the keeper outlives the application, and output pipes it inherited
    // must not stay open for whoever reads them to the end.
    if (null >= 0) {
        ::dup2(null, readyFd);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    } else {
        ::close(readyFd);
    }
    keeper.serve();
    return 0;
}

} // namespace kesmon
