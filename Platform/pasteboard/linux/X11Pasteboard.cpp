/*
 * Serves and reads the X11 CLIPBOARD selection from one agent thread. Calls that need the X
 * connection are queued as tasks, the agent is woken through an eventfd, and the caller blocks for
 * the result. While a task waits for an X event the agent goes on handling the others, so it can
 * serve contents in the middle of a read. The program's own contents are answered from memory;
 * another owner's are fetched on demand and cached under a change count that XFixes notifications
 * move. A clear is only noted, and the next write takes the selection. Contents can also be handed
 * to a clipboard manager or a spawned keeper process.
 */
#include "Platform/pasteboard/linux/X11Pasteboard.h"

#include "Platform/pasteboard/linux/X11SelectionTransfer.h"
#include "Platform/uti/UniformTypeTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QLoggingCategory>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(logPasteboard, "kestrix.pasteboard", QtWarningMsg)

namespace platform {

namespace {

using namespace std::chrono_literals;

// How long a conversion waits for the owner's answer; an owner that never answers must not hold the
// clipboard work for longer.
constexpr auto kConvertTimeout = 1000ms;
// A requestor that stops taking the chunks of an incremental transfer is given up after this.
constexpr auto kTransferIdleTimeout = 5s;
// Larger data goes out through INCR in chunks of this size (also kept below the server's request limit).
constexpr size_t kIncrChunkBytes = 256 * 1024;

// XCB allocates replies and events with malloc, so they must be released with free and not with
// delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// The selection protocol's own targets: never offered as contents.
const QStringList &protocolTargets()
{
    // Allocated once and never deleted, so the list stays usable while other static objects are
    // destroyed at exit.
    static const QStringList *targets = new QStringList{
        QStringLiteral("TARGETS"),         QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),   QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("LENGTH"),   QStringLiteral("INCR")};
    return *targets;
}

} // namespace

// Holds the connection and the state of the agent. Once the thread runs, the selection state below
// belongs to it alone and needs no lock; other threads reach it through runOnAgent().
struct X11Pasteboard::Impl {
    X11Pasteboard *self = nullptr;
    xcb_connection_t *connection = nullptr;
    // Zero while the display is usable. Otherwise it holds XCB's connection error, or -1 when the
    // server has no XFixes extension.
    int connectionStatus = 0;
    xcb_window_t window = XCB_NONE;
    uint8_t xfixesEventBase = 0;
    // Data longer than this is sent in pieces; connect() lowers it for servers with a small
    // request limit.
    size_t chunkBytes = kIncrChunkBytes;

    xcb_atom_t clipboard = XCB_NONE, targetsAtom = XCB_NONE, multipleAtom = XCB_NONE,
               timestampAtom = XCB_NONE, incrAtom = XCB_NONE, atomPairAtom = XCB_NONE,
               transferProperty = XCB_NONE, timeProperty = XCB_NONE, clipboardManager = XCB_NONE,
               saveTargetsAtom = XCB_NONE, saveProperty = XCB_NONE;
    // Numbers the replacement transfer properties, so that each abandoned transfer leads to a
    // property name not used before.
    int abandonedTransfers = 0;
    // The two maps mirror each other and spare a round trip to the server for each name or atom
    // already seen. An atom keeps its meaning while the server runs, so entries never need
    // refreshing.
    QHash<QString, xcb_atom_t> atomsByName;
    QHash<xcb_atom_t, QString> namesByAtom;

    std::thread thread;
    // Lets runOnAgent() recognise a call made from the agent itself.
    std::thread::id threadId;
    // An eventfd that interrupts the poll in run() when a task is queued or the agent has to stop.
    int wakeFd = -1;
    std::mutex taskMutex;
    std::deque<std::function<void()>> tasks;
    // Set under taskMutex by the destructor and tested under it before a task is queued, so no
    // task gets into the queue once shutdown has begun.
    std::atomic<bool> stopping{false};

    // Starts at 1: whatever the clipboard holds when the agent starts is one change nobody has seen yet.
    std::atomic<qint64> changeCount{1};

    // Agent thread only from here on.
    bool owning = false;
    // Cleared but not yet written: the agent takes the selection with the write, so that no other
    // program ever reads (and a clipboard manager never keeps) the empty state between the two.
    bool clearPending = false;
    // When the selection was taken, in server time. It answers TIMESTAMP requests and dates the
    // request to the clipboard manager.
    xcb_timestamp_t ownTime = XCB_CURRENT_TIME;
    QList<PasteboardItem> ownedItems;
    // The bytes to send for each target atom, prepared when the items are written. One type may
    // appear under several targets.
    std::map<xcb_atom_t, QByteArray> served;

    // Another owner's contents as read at one change count.
    qint64 cacheCount = -1;
    // Tells "the owner offers nothing" from "the owner has not answered yet"; in both cases
    // foreignTypes is empty.
    bool haveTargets = false;
    QStringList foreignTypes;
    // The owner's target from which each type was derived; a read must ask for that target and not
    // for the type's name.
    QHash<QString, xcb_atom_t> sourceTargets;
    QHash<QString, std::optional<QByteArray>> foreignData;

    // One large answer on its way to another program. The requestor's window and property together
    // identify it, since one window may run several transfers through different properties.
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        // QByteArray shares its bytes, so a transfer under way keeps its data when the program
        // writes new contents or loses the selection.
        QByteArray data;
        qsizetype offset = 0;
        bool finished = false;
        // Restarted with each chunk, so the time-out measures a stalled requestor and not the
        // length of the whole transfer.
        Pasteboard::Clock::time_point lastActivity;
    };
    std::vector<Transfer> transfers;

    // ---- set-up ----

    bool connect(const char *displayName)
    {
        int screenNumber = 0;
        // xcb_connect does not return null on failure; the error has to be asked for, and the
        // connection object must be released in either case.
        connection = xcb_connect(displayName, &screenNumber);
        connectionStatus = xcb_connection_has_error(connection);
        if (connectionStatus != 0)
            return false;
        const xcb_setup_t *setup = xcb_get_setup(connection);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        // The display name may select a screen other than the first, so the iterator is stepped on
        // to the chosen one.
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        xcb_screen_t *screen = it.data;

        window = xcb_generate_id(connection);
        // The values must follow the order of the mask bits: override-redirect first, then the
        // event mask. Without property events, serverTime() would never see its answer. The window
        // is never mapped; it serves as the address for selection traffic.
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);

        clipboard = atom(QStringLiteral("CLIPBOARD"));
        targetsAtom = atom(QStringLiteral("TARGETS"));
        multipleAtom = atom(QStringLiteral("MULTIPLE"));
        timestampAtom = atom(QStringLiteral("TIMESTAMP"));
        incrAtom = atom(QStringLiteral("INCR"));
        atomPairAtom = atom(QStringLiteral("ATOM_PAIR"));
        transferProperty = atom(QStringLiteral("_KESTRIX_CLIPBOARD_TRANSFER"));
        timeProperty = atom(QStringLiteral("_KESTRIX_CLIPBOARD_TIME"));
        clipboardManager = atom(QStringLiteral("CLIPBOARD_MANAGER"));
        saveTargetsAtom = atom(QStringLiteral("SAVE_TARGETS"));
        saveProperty = atom(QStringLiteral("_KESTRIX_SAVE_TARGETS"));

        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        // Without XFixes there would be no notice when another program takes the clipboard, and
        // the cache would go stale unseen. The connection counts as unusable then.
        if (!xfixes || !xfixes->present) {
            connectionStatus = -1;
            return false;
        }
        xfixesEventBase = xfixes->first_event;
        // The reply is not used, but the server expects a client to negotiate the XFixes version
        // before its other XFixes requests.
        XcbPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        // An owner's window or connection can also go away without a successor. The last two masks
        // report that, so the change count moves when the contents vanish, too.
        xcb_xfixes_select_selection_input(connection, window, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // XCB gives the limit in units of four bytes. A limit of 65535 units is 262140 bytes, half
        // of which, 131070, becomes the chunk size; with a limit of 4194303 units the constant's
        // 262144 bytes apply. The half leaves room for the request's header.
        const uint32_t maximumRequestBytes = xcb_get_maximum_request_length(connection) * 4;
        chunkBytes =
            std::min<size_t>(kIncrChunkBytes, maximumRequestBytes > 4096 ? maximumRequestBytes / 2 : 1024);
        xcb_flush(connection);
        return true;
    }

    // Looks the name up in the cache, then has the server create the atom if it does not exist. A
    // failed request gives XCB_NONE and is not cached, so a later call asks again.
    xcb_atom_t atom(const QString &name)
    {
        const auto it = atomsByName.constFind(name);
        if (it != atomsByName.cend())
            return *it;
        const QByteArray latin = name.toUtf8();
        XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(latin.size()), latin.constData()), nullptr));
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        if (value != XCB_NONE) {
            atomsByName.insert(name, value);
            namesByAtom.insert(value, name);
        }
        return value;
    }

    // The reverse of atom(), filling the same two maps. An atom the server cannot name gives an
    // empty string, which callers skip.
    QString atomName(xcb_atom_t value)
    {
        const auto it = namesByAtom.constFind(value);
        if (it != namesByAtom.cend())
            return *it;
        XcbPtr<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr));
        if (!reply)
            return {};
        const QString name = QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                                               xcb_get_atom_name_name_length(reply.get()));
        namesByAtom.insert(value, name);
        atomsByName.insert(name, value);
        return name;
    }

    // ---- the agent thread ----

    void run()
    {
        // Tasks come before events because a task may leave events in XCB's own queue while it
        // waits for a reply; the socket would not signal those again, so they must be handled
        // before the poll. The flush sends what the tasks and event handlers wrote.
        while (!stopping.load()) {
            runTasks();
            drainEvents();
            expireTransfers();
            xcb_flush(connection);
            // A lost connection ends the thread. The status set here makes later calls to
            // runOnAgent() return their failure value at once.
            if (xcb_connection_has_error(connection)) {
                connectionStatus = xcb_connection_has_error(connection);
                failPendingTasks();
                return;
            }
            // With no transfer running, the poll sleeps until an event or a wake-up. Otherwise it
            // returns at least once a second, so that expireTransfers() can drop a requestor that
            // has gone quiet.
            pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            ::poll(fds, 2, transfers.empty() ? -1 : 1000);
            if (fds[1].revents & POLLIN) {
                // Reading resets the eventfd's counter; left alone, it would keep the poll
                // returning at once. Several wake-ups may merge into one read, which loses nothing
                // because runTasks() empties the whole queue.
                uint64_t value = 0;
                (void)::read(wakeFd, &value, sizeof value);
            }
        }
        failPendingTasks();
    }

    void runTasks()
    {
        for (;;) {
            std::function<void()> task;
            {
                // Held just long enough to take one task. The task runs unlocked, so other threads
                // can queue more work during a slow conversion.
                std::lock_guard lock(taskMutex);
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    // A task that can no longer run still completes: its promise is dropped, and the caller reads the
    // broken promise as failure.
    void failPendingTasks()
    {
        std::lock_guard lock(taskMutex);
        tasks.clear();
    }

    // Runs the work on the agent thread and blocks the caller for its result. The failure value is
    // returned when there is no usable connection, no thread, or the agent is stopping. The work
    // may refer to the caller's object, since the caller does not go on before it has the answer.
    template <typename R> R runOnAgent(std::function<R()> work, R failure)
    {
        if (connectionStatus != 0 || !thread.joinable())
            return failure;
        // The agent must not queue work for itself and then wait: nobody would be left to run it.
        if (std::this_thread::get_id() == threadId)
            return work();
        // std::function needs a copyable callable and a packaged_task can only be moved, so the
        // queue holds a shared pointer to it.
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        std::future<R> result = task->get_future();
        {
            std::lock_guard lock(taskMutex);
            if (stopping.load())
                return failure;
            tasks.emplace_back([task] { (*task)(); });
        }
        const uint64_t one = 1;
        (void)::write(wakeFd, &one, sizeof one);
        try {
            return result.get();
        } catch (const std::future_error &) {
            return failure;
        }
    }

    void drainEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            handleEvent(event);
            std::free(event);
        }
    }

    // Waits for the event the predicate picks, handling every other event meanwhile (requests for the
    // program's own contents among them); null after the time-out.
    XcbPtr<xcb_generic_event_t> waitForEvent(const std::function<bool(xcb_generic_event_t *)> &wanted,
                                             std::chrono::milliseconds timeout)
    {
        // One deadline covers the whole wait, so a stream of unrelated events cannot extend it.
        // Queued tasks are not run in here; they wait until the current one ends, and a task
        // therefore never starts inside another.
        const auto deadline = Pasteboard::Clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                // The predicate sees each event first. An event it picks is not passed to
                // handleEvent(), and its memory goes to the caller.
                if (wanted(event))
                    return XcbPtr<xcb_generic_event_t>(event);
                handleEvent(event);
                std::free(event);
            }
            if (xcb_connection_has_error(connection))
                return nullptr;
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Pasteboard::Clock::now());
            if (remaining <= 0ms)
                return nullptr;
            // Requests still in the output buffer must reach the server before the sleep, or the
            // awaited answer could not come. The remaining time is cut to whole milliseconds, so
            // one is added: with 12.7 ms left the poll sleeps up to 13 ms and does not wake just
            // short of the deadline.
            xcb_flush(connection);
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, int(remaining.count()) + 1);
        }
    }

    void handleEvent(xcb_generic_event_t *event)
    {
        // The top bit marks events sent by another client, as SelectionNotify is. Masking it lets
        // 31 and 159 both count as SelectionNotify.
        const uint8_t type = event->response_type & 0x7f;
        if (type == 0)
            return; // an error, such as a requestor window that went away mid-transfer
        // The server assigns extension event numbers at run time, so this one cannot be a case of
        // the switch below.
        if (type == xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY) {
            auto *notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
            // The agent's own takes were counted when it made them.
            if (notify->selection == clipboard && notify->owner != window)
                ++changeCount;
            return;
        }
        switch (type) {
        case XCB_SELECTION_REQUEST:
            answerRequest(reinterpret_cast<xcb_selection_request_event_t *>(event));
            break;
        case XCB_SELECTION_CLEAR: {
            auto *clear = reinterpret_cast<xcb_selection_clear_event_t *>(event);
            // Another program took the selection, so nothing of ours may be served any longer. The
            // change count is not touched here: the XFixes notification for the same event moves
            // it.
            if (clear->selection == clipboard && clear->owner == window) {
                owning = false;
                ownedItems.clear();
                served.clear();
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            // A requestor deletes the property once it has read a chunk, which is its request for
            // the next one. Deletions in our own window arrive here too, but match no transfer.
            auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->state == XCB_PROPERTY_DELETE)
                continueTransfer(notify->window, notify->atom);
            break;
        }
        default:
            break;
        }
    }

    // ---- owning and serving ----

    // A server time stamp for taking the selection: a zero-length append to our own window's property
    // comes back as a PropertyNotify carrying the time.
    xcb_timestamp_t serverTime()
    {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, timeProperty, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        // Matching the property as well as the window keeps a change to the transfer property from
        // being taken for the time stamp.
        auto event = waitForEvent(
            [this](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(e);
                return notify->window == window && notify->atom == timeProperty;
            },
            kConvertTimeout);
        // If the event does not arrive in time, the selection is taken with the server's current
        // time instead.
        return event ? reinterpret_cast<xcb_property_notify_event_t *>(event.get())->time : XCB_CURRENT_TIME;
    }

    // Takes the selection and starts with empty contents, so setOwnedItems() has to follow. A
    // caller that has already counted the change passes false: if the clear moved the count from 7
    // to 8, the write leaves it at 8.
    bool takeOwnership(bool countChange = true)
    {
        const xcb_timestamp_t time = serverTime();
        xcb_set_selection_owner(connection, window, clipboard, time);
        // The server reports no error when it ignores a request for ownership, so success is known
        // only by asking who owns the selection now.
        XcbPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, clipboard), nullptr));
        if (!reply || reply->owner != window) {
            qCWarning(logPasteboard) << "could not take the clipboard";
            return false;
        }
        owning = true;
        ownTime = time;
        // Emptied after the last wait: serverTime() may still have answered requests from the
        // earlier contents.
        ownedItems.clear();
        served.clear();
        if (countChange)
            ++changeCount;
        return true;
    }

    // Prepares the answers for all targets in advance, so that a request needs no more than a
    // lookup. Each type listed by an item must have data, because the result of data() is
    // dereferenced unchecked.
    void setOwnedItems(const QList<PasteboardItem> &items)
    {
        ownedItems = items;
        served.clear();
        for (const PasteboardItem &item : items) {
            for (const QString &type : item.types()) {
                const QByteArray data = *item.data(type);
                for (const QString &target : X11Pasteboard::targetsForType(type)) {
                    const xcb_atom_t targetAtom = atom(target);
                    // The first item or type that supplies a target keeps it. With two text items,
                    // other programs get the first one's text.
                    if (targetAtom == XCB_NONE || served.count(targetAtom))
                        continue;
                    // STRING means Latin-1, while the stored text is UTF-8: an "é" held as the
                    // bytes C3 A9 goes out as E9. Characters outside Latin-1 are lost under this
                    // target, but stay intact under the UTF-8 ones.
                    served[targetAtom] = target == QLatin1String("STRING") && type == kPasteboardPlainTextType
                                             ? QString::fromUtf8(data).toLatin1()
                                             : data;
                }
            }
        }
    }

    void answerRequest(xcb_selection_request_event_t *request)
    {
        // Old clients may leave the property empty; by convention the target's name then serves as
        // the property.
        xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
        bool ok = false;
        if (request->selection == clipboard && owning) {
            // MULTIPLE keeps its list of conversions in the property, so without a property there
            // is nothing to work through.
            if (request->target == multipleAtom && request->property != XCB_NONE)
                ok = answerMultiple(request->requestor, property);
            else
                ok = convertOne(request->requestor, request->target, property);
        }
        // The notification comes after the data is in place, because the requestor reads the
        // property as soon as it is told. It is sent for a refusal too, with no property, so the
        // requestor need not wait for its time-out.
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = ok ? property : XCB_NONE;
        xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(connection);
    }

    // Works through a list of target and property pairs, converting each into its own property. A
    // pair that fails has its property replaced by XCB_NONE in the list written back: with only
    // text on offer, (UTF8_STRING, A, image/png, B) returns as (UTF8_STRING, A, image/png, None).
    bool answerMultiple(xcb_window_t requestor, xcb_atom_t property)
    {
        XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x10000),
            nullptr));
        if (!reply || reply->format != 32)
            return false;
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        auto *pairs = static_cast<xcb_atom_t *>(xcb_get_property_value(reply.get()));
        std::vector<xcb_atom_t> answered(pairs, pairs + count);
        // Stepping by two with i + 1 in range leaves out a last atom that has no partner.
        for (int i = 0; i + 1 < count; i += 2) {
            if (answered[size_t(i + 1)] == XCB_NONE ||
                !convertOne(requestor, answered[size_t(i)], answered[size_t(i + 1)]))
                answered[size_t(i + 1)] = XCB_NONE;
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, atomPairAtom, 32,
                            uint32_t(answered.size()), answered.data());
        // The request as a whole succeeds even if single pairs failed; the requestor learns about
        // those from the list.
        return true;
    }

    // Writes one target's data into the requestor's property and returns false if the target is
    // not on offer. A MULTIPLE nested in a MULTIPLE ends up there as well, since that atom is
    // never in served, so there is no recursion.
    bool convertOne(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
    {
        if (target == targetsAtom) {
            // These three are answered by code and are not in served, so they are added by hand to
            // make the list complete.
            std::vector<xcb_atom_t> list{targetsAtom, multipleAtom, timestampAtom};
            for (const auto &entry : served)
                list.push_back(entry.first);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(list.size()), list.data());
            return true;
        }
        if (target == timestampAtom) {
            const uint32_t time = ownTime;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32,
                                1, &time);
            return true;
        }
        const auto it = served.find(target);
        if (it == served.end())
            return false;
        const QByteArray &data = it->second;
        // Data of exactly chunkBytes still goes out in one piece.
        if (size_t(data.size()) > chunkBytes) {
            // Large data goes in chunks: the requestor deletes the property to ask for the next one.
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // The deletions must be selected before the INCR property is written; a quick
            // requestor could otherwise delete it unseen, and the transfer would never start.
            // Event masks are kept per client, so the requestor's own selection is not disturbed.
            xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &mask);
            // The INCR property holds the size and none of the data; the first chunk follows when
            // the requestor deletes it.
            const uint32_t size = uint32_t(data.size());
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, incrAtom, 32, 1,
                                &size);
            // A requestor that asks again through the same property has given up the earlier
            // transfer. Left in the list, the old entry would be found first and its data sent in
            // place of the new.
            std::erase_if(transfers, [&](const Transfer &t) {
                return t.requestor == requestor && t.property == property;
            });
            transfers.push_back({requestor, property, target, data, 0, false, Pasteboard::Clock::now()});
            return true;
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                            uint32_t(data.size()), data.constData());
        return true;
    }

    // Sends the next piece of the transfer that matches the window and property. With chunks of
    // 262144 bytes, data of 600000 bytes goes out as 262144, 262144, 75712 and finally 0 bytes,
    // one for each deletion.
    void continueTransfer(xcb_window_t window, xcb_atom_t property)
    {
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->requestor != window || it->property != property)
                continue;
            if (it->finished) {
                transfers.erase(it);
                return;
            }
            const qsizetype length = std::min<qsizetype>(qsizetype(chunkBytes), it->data.size() - it->offset);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, it->type, 8,
                                uint32_t(length), it->data.constData() + it->offset);
            it->offset += length;
            it->finished = length == 0; // the empty chunk ends the transfer
            it->lastActivity = Pasteboard::Clock::now();
            if (it->finished) {
                // The requestor deletes the empty property too; nothing more is sent after it.
                transfers.erase(it);
            }
            xcb_flush(connection);
            // Returning right after the match also matters because the erase above makes the
            // iterator invalid.
            return;
        }
    }

    // Drops transfers whose requestor has stopped reading, which also releases the data they hold.
    // It depends on run() waking each second while transfers exist.
    void expireTransfers()
    {
        const auto now = Pasteboard::Clock::now();
        std::erase_if(transfers,
                      [&](const Transfer &t) { return now - t.lastActivity > kTransferIdleTimeout; });
    }

    // ---- handing the contents to the clipboard manager ----

    bool ownsConcealedContents() const
    {
        // One secret item makes the whole contents secret. The password manager hint counts only
        // with its "secret" value; its mere presence is not enough.
        for (const PasteboardItem &item : ownedItems) {
            const QStringList types = item.types();
            if (types.contains(kPasteboardConcealedType) ||
                (types.contains(kPasteboardPasswordManagerHintType) &&
                 item.data(kPasteboardPasswordManagerHintType) == kPasteboardPasswordManagerHintSecret))
                return true;
        }
        return false;
    }

    // What outlives the program is the user's clipboard, no longer a moment's contents of the program's:
    // a manager told "transient" would drop it, and a keeper must not pass the marker on.
    void dropTransientMarkers()
    {
        // Only the served data loses the markers. The owned items keep them, so the program still
        // sees its contents as it wrote them.
        for (const QString &marker : {kPasteboardTransientType, kPasteboardAutoGeneratedType}) {
            for (const QString &target : X11Pasteboard::targetsForType(marker))
                served.erase(atom(target));
        }
    }

    bool handOff(std::chrono::milliseconds timeout)
    {
        // Secrets must not end up in a manager's history; they go with the program, as their owner meant.
        if (!owning || ownedItems.isEmpty() || ownsConcealedContents())
            return false;
        // The manager announces itself by owning a selection of its own; with no owner there is
        // nobody to ask, and no time is spent waiting.
        XcbPtr<xcb_get_selection_owner_reply_t> manager(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, clipboardManager), nullptr));
        if (!manager || manager->owner == XCB_NONE)
            return false;
        dropTransientMarkers();
        // The property tells the manager which targets are worth saving. It is built after the
        // markers are dropped, so they are not in the list.
        std::vector<xcb_atom_t> targets;
        for (const auto &entry : served)
            targets.push_back(entry.first);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, saveProperty, XCB_ATOM_ATOM, 32,
                            uint32_t(targets.size()), targets.data());
        xcb_convert_selection(connection, window, clipboardManager, saveTargetsAtom, saveProperty, ownTime);
        xcb_flush(connection);
        // Meanwhile the manager reads the contents from us: waitForEvent answers its requests.
        auto event = waitForEvent(
            [this](xcb_generic_event_t *e) {
                // Checking the selection tells the manager's final answer apart from the answer to
                // an ordinary clipboard conversion.
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(e);
                return notify->requestor == window && notify->selection == clipboardManager;
            },
            timeout);
        // Removed in either outcome, so a later hand-off does not start with an old list in place.
        xcb_delete_property(connection, window, saveProperty);
        xcb_flush(connection);
        if (!event) {
            qCWarning(logPasteboard) << "the clipboard manager did not take the clipboard in time";
            return false;
        }
        // An answer without a property means the manager refused.
        return reinterpret_cast<xcb_selection_notify_event_t *>(event.get())->property != XCB_NONE;
    }

    // ---- handing the contents to a keeper ----

    static void appendLittleEndian(std::string &out, uint64_t value, int bytes)
    {
        // Writes the lowest byte first whatever the machine's own order: 300 in four bytes becomes
        // 2C 01 00 00.
        for (int i = 0; i < bytes; ++i)
            out.push_back(char((value >> (8 * i)) & 0xff));
    }

    // Starts the keeper program, sends it the served data and waits for it to report that it is
    // ready. The agent handles no X events during this time, so the contents travel through a
    // socket; a keeper that asked for them through the clipboard would wait in vain.
    bool keep(const QString &keeperProgram, std::chrono::milliseconds timeout)
    {
        if (!owning || ownedItems.isEmpty() || ownsConcealedContents())
            return false;
        dropTransientMarkers();
        if (served.empty())
            return false;
        // Each record is a 4-byte name length, the target's name, an 8-byte data length and the
        // data. The target TEXT holding "hi" takes 4 + 4 + 8 + 2 = 18 bytes. The lengths make
        // separators needless, so the data may contain any byte.
        std::string records;
        for (const auto &[target, data] : served) {
            const QByteArray name = atomName(target).toUtf8();
            if (name.isEmpty())
                continue;
            appendLittleEndian(records, uint64_t(name.size()), 4);
            records.append(name.constData(), size_t(name.size()));
            appendLittleEndian(records, uint64_t(data.size()), 8);
            records.append(data.constData(), size_t(data.size()));
        }

        // The value -1 marks a descriptor not yet opened, so the error path closes exactly those
        // that exist.
        int input[2] = {-1, -1};
        int ready[2] = {-1, -1};
        // A socket is used for the input because send() can then suppress SIGPIPE; writing to a
        // pipe whose reader had died would raise it. Close-on-exec keeps these descriptors out of
        // other programs started meanwhile.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 ||
            ::pipe2(ready, O_CLOEXEC) != 0) {
            qCWarning(logPasteboard) << "no clipboard keeper: cannot make its pipes";
            for (int fd : {input[0], input[1], ready[0], ready[1]})
                if (fd >= 0)
                    ::close(fd);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The order matters: the two ends are first copied to standard input and output, and then
        // everything above standard error is closed, the originals included. The copies do not
        // inherit close-on-exec, so they survive the start of the program.
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A session of its own: the keeper must outlive the program and its terminal.
        sigset_t none;
        sigemptyset(&none);
        // Blocked and ignored signals would pass through to the new program. It starts with none
        // blocked and with default handling of these four, so SIGTERM can end it.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // Must stay alive until the spawn, because argv points into its bytes.
        const QByteArray program = keeperProgram.toLocal8Bit();
        char argument[] = "--keep-clipboard";
        char *argv[] = {const_cast<char *>(program.constData()), argument, nullptr};
        pid_t pid = -1;
        // posix_spawn returns the error number and need not set errno, which is why the message
        // below uses the returned value. The path is used as given, without a search through PATH.
        const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
        // The spawn settings and the child's two ends are no longer needed here. If this process
        // kept the writing end of the ready pipe open, a keeper that died would never show as end
        // of file in the read below.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(input[0]);
        ::close(ready[1]);
        if (spawned != 0) {
            qCWarning(logPasteboard).noquote()
                << QStringLiteral("no clipboard keeper: cannot start %1: %2")
                       .arg(keeperProgram, QString::fromLocal8Bit(std::strerror(spawned)));
            ::close(input[1]);
            ::close(ready[0]);
            return false;
        }

        // Sending and waiting for the answer share this one deadline.
        const auto deadline = Pasteboard::Clock::now() + timeout;
        const auto remaining = [&deadline] {
            // Never below zero, because poll() takes a negative time-out as "wait for ever".
            return int(std::max<int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Pasteboard::Clock::now())
                       .count()));
        };
        ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
        // The socket has been made non-blocking, so a keeper that stops reading cannot hold the
        // agent once the buffer is full; the loop then waits in poll() for no longer than the time
        // left.
        size_t sent = 0;
        while (sent < records.size()) {
            const ssize_t n = ::send(input[1], records.data() + sent, records.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            // An interrupted call sent nothing and is simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            // A full buffer is worth waiting for while time remains; other errors, such as a
            // keeper that has exited, end the loop with sent short of the total.
            if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || remaining() == 0)
                break;
            pollfd out{input[1], POLLOUT, 0};
            ::poll(&out, 1, remaining());
        }
        ::close(input[1]);
        // The records carry no count or end mark: closing the socket gives the keeper the end of
        // file that tells it the list is complete.
        bool isReady = false;
        if (sent == records.size()) {
            std::string answer;
            // The answer may arrive in pieces, so it is collected up to the newline. A poll that
            // was interrupted or ran out goes round again, and the loop condition decides whether
            // time is left.
            while (answer.find('\n') == std::string::npos && remaining() > 0) {
                pollfd in{ready[0], POLLIN, 0};
                if (::poll(&in, 1, remaining()) <= 0)
                    continue;
                char buffer[64];
                const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
                // End of file before the newline means the keeper closed its output or exited
                // without getting ready.
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                    break;
                if (n > 0)
                    answer.append(buffer, size_t(n));
            }
            // The text must match exactly; an error message from the keeper counts as failure.
            isReady = answer == "ready\n";
        }
        ::close(ready[0]);
        if (!isReady) {
            // A keeper that is late must not take the clipboard after this call has reported
            // failure, so it is stopped. waitpid() then collects it, leaving no zombie process.
            qCWarning(logPasteboard) << "the clipboard keeper did not take the clipboard";
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            return false;
        }
        // The keeper took the selection from the agent: its SelectionClear leaves nothing owned here.
        return true;
    }

    // ---- reading another owner's contents ----

    void refreshCache()
    {
        // Keeps the cache while the count stands still and otherwise drops all of it together, so
        // types and data from two owners never mix.
        if (cacheCount == changeCount.load())
            return;
        cacheCount = changeCount.load();
        haveTargets = false;
        foreignTypes.clear();
        sourceTargets.clear();
        foreignData.clear();
    }

    // The owner's answer for the target. With a limit (bytes; negative: none) larger data is refused.
    std::optional<QByteArray> convert(xcb_atom_t target, qint64 limit = -1, qint64 *tooLarge = nullptr)
    {
        // Left-overs of an earlier, timed-out conversion must not be read as this one's answer.
        xcb_delete_property(connection, window, transferProperty);
        // The owner writes its answer into our property and then notifies us; only after that is
        // the property read.
        xcb_convert_selection(connection, window, clipboard, target, transferProperty, XCB_CURRENT_TIME);
        xcb_flush(connection);
        auto event = waitForEvent(
            [this, target](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(e);
                // Comparing the target drops a late answer to an earlier conversion of a different
                // target.
                return notify->requestor == window && notify->selection == clipboard &&
                       notify->target == target;
            },
            kConvertTimeout);
        // A notification without a property is a refusal. The caller sees the same empty result as
        // for an owner that did not answer.
        if (!event || reinterpret_cast<xcb_selection_notify_event_t *>(event.get())->property == XCB_NONE)
            return std::nullopt;
        // The transfer waits through waitForEvent(), so other programs' requests are still
        // answered while it is reading.
        x11::SelectionTransfer transfer{connection,
                                        window,
                                        transferProperty,
                                        incrAtom,
                                        [this](const auto &wanted, std::chrono::milliseconds timeout) {
                                            // Both pointers own the event; release() passes it
                                            // from one to the other so that it is freed once.
                                            return x11::XcbEventPtr(waitForEvent(wanted, timeout).release());
                                        },
                                        kConvertTimeout};
        std::optional<QByteArray> data = transfer.read(limit, tooLarge);
        if (transfer.abandoned) {
            // The owner may go on writing chunks into that property: later answers come in a new one.
            transferProperty =
                atom(QStringLiteral("_KESTRIX_CLIPBOARD_TRANSFER_%1").arg(++abandonedTransfers));
        }
        return data;
    }

    // Asks the owner for its targets once per change count and turns them into types. It returns
    // false when the owner did not answer or changed during the question; nothing is stored then,
    // so the next call asks again.
    bool ensureForeignTypes()
    {
        refreshCache();
        if (haveTargets)
            return true;
        const qint64 count = changeCount.load();
        XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, clipboard), nullptr));
        QStringList types;
        QHash<QString, xcb_atom_t> sources;
        // A clipboard without an owner is a valid answer: the empty list is stored and counts as
        // final.
        if (owner && owner->owner != XCB_NONE) {
            const std::optional<QByteArray> list = convert(targetsAtom);
            if (!list)
                return false;
            const auto *atoms = reinterpret_cast<const xcb_atom_t *>(list->constData());
            for (qsizetype i = 0; i < list->size() / qsizetype(sizeof(xcb_atom_t)); ++i) {
                // Several targets may stand for one type. The first in the owner's order is kept
                // as the source, and protocol targets drop out through their empty type.
                const QString type = X11Pasteboard::typeForTarget(atomName(atoms[i]));
                if (type.isEmpty() || types.contains(type))
                    continue;
                types.append(type);
                sources.insert(type, atoms[i]);
            }
        }
        // Waiting for the answer also handled other events, so the count may have moved since it
        // was noted above.
        refreshCache();
        if (count != cacheCount)
            return false; // the owner changed meanwhile: the answer may be the old owner's
        foreignTypes = types;
        sourceTargets = sources;
        haveTargets = true;
        return true;
    }

    QStringList currentTypes()
    {
        // After a clear the program sees its own empty contents, even though the selection is not
        // taken until the write.
        if (owning || clearPending) {
            QStringList types;
            for (const PasteboardItem &item : ownedItems) {
                for (const QString &type : item.types()) {
                    if (!types.contains(type))
                        types.append(type);
                }
            }
            return types;
        }
        return ensureForeignTypes() ? foreignTypes : QStringList();
    }

    int currentItemCount()
    {
        if (owning || clearPending)
            return int(ownedItems.size());
        // A selection offers one set of targets, so another owner's contents count as a single
        // item however many types it has.
        return currentTypes().isEmpty() ? 0 : 1;
    }

    QStringList currentTypesOfItem(int index)
    {
        if (owning || clearPending)
            return index >= 0 && index < ownedItems.size() ? ownedItems[index].types() : QStringList();
        return index == 0 ? currentTypes() : QStringList();
    }

    // Returns one type's data, from memory for the program's own contents and otherwise by
    // converting the target the type came from. The read budget applies to the second case alone.
    std::optional<QByteArray> currentData(int index, const QString &type)
    {
        if (owning || clearPending)
            return index >= 0 && index < ownedItems.size() ? ownedItems[index].data(type) : std::nullopt;
        if (index != 0 || !ensureForeignTypes() || !sourceTargets.contains(type))
            return std::nullopt;
        // Repeated reads of a type under the same change count are served from here, without
        // another conversion or another charge to the budget.
        const auto cached = foreignData.constFind(type);
        if (cached != foreignData.cend())
            return *cached;
        const qint64 count = cacheCount;
        // Passed on as the limit of the conversion, so data that is too large is refused there and
        // not after it has been read in full.
        const qint64 budget = self->readBudget();
        qint64 tooLarge = 0;
        std::optional<QByteArray> data = convert(sourceTargets.value(type), budget, &tooLarge);
        // Tells a refusal for size from an owner that gave no data, which also leaves data empty
        // but keeps tooLarge at zero.
        if (!data && tooLarge > 0) {
            self->chargeReadBudget(tooLarge); // refused: noted as such
            qCWarning(logPasteboard).noquote()
                << QStringLiteral("refused %1 bytes of the clipboard's %2: more than the %3 bytes allowed")
                       .arg(tooLarge)
                       .arg(type)
                       .arg(budget);
            return std::nullopt;
        }
        if (data && !self->chargeReadBudget(data->size())) {
            qCWarning(logPasteboard).noquote()
                << QStringLiteral("refused %1 bytes of the clipboard's %2: more than the bytes allowed")
                       .arg(data->size())
                       .arg(type);
            return std::nullopt;
        }
        // The conversion may have handled a change of owner. Data is cached only if the count
        // stood still, so it cannot appear as the new owner's; a failed read is not cached and can
        // be tried again.
        refreshCache();
        if (count == cacheCount && data)
            foreignData.insert(type, data);
        return data;
    }

    // Asks nothing of the owner: another program's types become final once an earlier call has
    // fetched them, and stop being so when the count moves.
    bool typesFinal()
    {
        if (owning || clearPending)
            return true;
        refreshCache();
        return haveTargets;
    }
};

std::shared_ptr<Pasteboard> X11Pasteboard::sharedAgent()
{
    // Shared by all callers and never destroyed, so its destructor does not run at exit and
    // objects that are torn down late can still use it.
    static auto *agent = new std::shared_ptr<Pasteboard>(std::make_shared<X11Pasteboard>());
    return *agent;
}

X11Pasteboard::X11Pasteboard(const char *displayName) : d(std::make_unique<Impl>())
{
    d->self = this;
    // Without a display no thread is started, so calls that go through runOnAgent() return their
    // failure values and do not block.
    if (!d->connect(displayName)) {
        qCWarning(logPasteboard) << "no clipboard: cannot use the X display, status" << d->connectionStatus;
        return;
    }
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, when the connection and the wake descriptor exist, because the thread uses
    // both without checking.
    d->thread = std::thread([impl = d.get()] { impl->run(); });
    d->threadId = d->thread.get_id();
}

X11Pasteboard::~X11Pasteboard()
{
    // The flag is set first, then the agent is woken from a poll that may have no time-out.
    // Descriptor and connection are closed after the join, since the thread uses them until it
    // ends.
    if (d->thread.joinable()) {
        {
            std::lock_guard lock(d->taskMutex);
            d->stopping = true;
        }
        const uint64_t one = 1;
        (void)::write(d->wakeFd, &one, sizeof one);
        d->thread.join();
    }
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
    if (d->connection)
        xcb_disconnect(d->connection);
}

int X11Pasteboard::status()
{
    return d->connectionStatus;
}

qint64 X11Pasteboard::changeCount()
{
    // Atomic, so it is read without a round trip to the agent and does not wait behind a slow
    // conversion.
    return d->changeCount.load();
}

QStringList X11Pasteboard::types()
{
    return d->runOnAgent<QStringList>([this] { return d->currentTypes(); }, {});
}

int X11Pasteboard::itemCount()
{
    return d->runOnAgent<int>([this] { return d->currentItemCount(); }, 0);
}

QStringList X11Pasteboard::typesOfItem(int index)
{
    return d->runOnAgent<QStringList>([this, index] { return d->currentTypesOfItem(index); }, {});
}

std::optional<QByteArray> X11Pasteboard::dataForType(int index, const QString &type)
{
    return d->runOnAgent<std::optional<QByteArray>>(
        [this, index, type] { return d->currentData(index, type); }, std::nullopt);
}

bool X11Pasteboard::typesAreFinal()
{
    return d->runOnAgent<bool>([this] { return d->typesFinal(); }, false);
}

bool X11Pasteboard::isNativeType(int index, const QString &type)
{
    // The agent hands out what the owner offered and makes no formats of its own.
    return typesOfItem(index).contains(type);
}

// Empties the program's view and moves the count, but leaves taking the selection to writeItems().
// If the agent cannot run the work, the unchanged count is returned.
qint64 X11Pasteboard::clearContents()
{
    return d->runOnAgent<qint64>(
        [this] {
            d->clearPending = true;
            d->ownedItems.clear();
            d->served.clear();
            return ++d->changeCount;
        },
        d->changeCount.load());
}

bool X11Pasteboard::writeItems(const QList<PasteboardItem> &items)
{
    return d->runOnAgent<bool>(
        [this, items] {
            // Three cases: after a clear the selection is taken without counting again; without a
            // clear it is taken and counted if another program owns it; and if it is already ours,
            // the items are replaced and the count stays.
            if (d->clearPending) {
                d->clearPending = false;
                if (!d->takeOwnership(false)) // counted by the clear
                    return false;
            } else if (!d->owning && !d->takeOwnership()) {
                return false;
            }
            d->setOwnedItems(items);
            return true;
        },
        false);
}

// Does not go through the agent, since D-Bus has its own connection. Without a session bus the
// signal is silently left out, and sending does not wait for a receiver.
void X11Pasteboard::postTransientOperationNotification()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.send(QDBusMessage::createSignal(QStringLiteral("/com/harrowind/kestrix"),
                                        QStringLiteral("com.harrowind.kestrix.notification"),
                                        QStringLiteral("WillPerformTransientPasteboardOperation")));
}

bool X11Pasteboard::handOffToClipboardManager(std::chrono::milliseconds timeout)
{
    return d->runOnAgent<bool>([this, timeout] { return d->handOff(timeout); }, false);
}

bool X11Pasteboard::handOffToKeeper(const QString &keeperProgram, std::chrono::milliseconds timeout)
{
    return d->runOnAgent<bool>([this, keeperProgram, timeout] { return d->keep(keeperProgram, timeout); },
                               false);
}

// Gives the X target names under which a type is offered, MIME types first. A type the table does
// not know is offered under its own identifier, so a program using this same naming can still read
// it.
QStringList X11Pasteboard::targetsForType(const QString &type)
{
    const std::optional<UniformType> row = UniformTypeTable::type(type);
    if (!row)
        return {type};
    QStringList targets = row->mimeTypes + row->x11Targets;
    // Plain text also goes out under the older names that many programs still ask for.
    if (type == kPasteboardPlainTextType) {
        for (const QString &extra :
             {QStringLiteral("text/plain"), QStringLiteral("STRING"), QStringLiteral("TEXT")}) {
            // The table may already list one of these names; the check keeps each target from
            // appearing twice.
            if (!targets.contains(extra))
                targets.append(extra);
        }
    }
    return targets;
}

// The way back from an owner's target to a type. An empty result means "not contents" and is
// skipped by ensureForeignTypes(); a name the table does not know is kept as it stands, so private
// formats remain readable.
QString X11Pasteboard::typeForTarget(const QString &target)
{
    if (target.isEmpty() || protocolTargets().contains(target))
        return {};
    const QString identifier = UniformTypeTable::identifierForMimeType(target);
    return identifier.isEmpty() ? target : identifier;
}

} // namespace platform
