#include "Platform/primaryselection/linux/X11PrimarySelection.h"

#include "Platform/pasteboard/Pasteboard.h"
#include "Platform/pasteboard/linux/X11Pasteboard.h"
#include "Platform/pasteboard/linux/X11SelectionTransfer.h"

#include <QHash>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(logPrimary, "kestrix.primaryselection", QtWarningMsg)

namespace platform {

namespace {

using x11::FreeDeleter;
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// How far up the window tree the process is looked for.
constexpr int kMaxAncestors = 8;
// Plain-text targets in order of preference (the type table's first, then the older ones).
const char *const kLegacyTextTargets[] = {"STRING", "TEXT"};

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_connection_t *c, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                               xcb_get_atom_name_name_length(reply.get()));
}

xcb_screen_t *screenOf(xcb_connection_t *c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

xcb_window_t makeWindow(xcb_connection_t *c, xcb_screen_t *screen)
{
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    return window;
}

std::optional<uint32_t> cardinalProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->type != type || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

QString decodeText(const QByteArray &data, const QString &target)
{
    if (target == QLatin1String("STRING"))
        return QString::fromLatin1(data);
    // Browsers hand out HTML as UTF-16 with a byte-order mark; everything else here is UTF-8.
    if (data.startsWith("\xff\xfe") || data.startsWith("\xfe\xff")) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        return decoder.decode(data);
    }
    return QString::fromUtf8(data);
}

} // namespace

struct X11PrimarySelection::Impl {
    // The watcher: owner changes and the server's clock.
    std::mutex watchMutex;
    bool watchTried = false;
    xcb_connection_t *watch = nullptr;
    xcb_window_t clockWindow = XCB_NONE;
    xcb_atom_t primary = XCB_ATOM_NONE, clockProperty = XCB_ATOM_NONE, netWmPid = XCB_ATOM_NONE,
               clientLeader = XCB_ATOM_NONE;
    uint8_t xfixesEvent = 0;
    bool haveRes = false;
    qint64 changeCount = 0;
    bool changeSeen = false;
    xcb_window_t lastOwner = XCB_NONE;
    xcb_timestamp_t lastChange = 0;

    // The reader.
    std::mutex readMutex;
    bool readTried = false;
    xcb_connection_t *reader = nullptr;
    xcb_window_t readWindow = XCB_NONE;
    xcb_atom_t readPrimary = XCB_ATOM_NONE, targetsAtom = XCB_ATOM_NONE, incrAtom = XCB_ATOM_NONE,
               transferProperty = XCB_ATOM_NONE;
    int abandonedTransfers = 0;

    ~Impl()
    {
        if (watch)
            xcb_disconnect(watch);
        if (reader)
            xcb_disconnect(reader);
    }

    static xcb_connection_t *connect(int *screenNumber)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        xcb_connection_t *c = xcb_connect(nullptr, screenNumber);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return nullptr;
        }
        return c;
    }

    // ---- watching ----

    bool startWatch()
    {
        if (watchTried)
            return watch != nullptr;
        watchTried = true;
        int screenNumber = 0;
        xcb_connection_t *c = connect(&screenNumber);
        if (!c)
            return false;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_xfixes_id);
        xcb_screen_t *screen = screenOf(c, screenNumber);
        if (!ext || !ext->present || !screen) {
            xcb_disconnect(c);
            return false;
        }
        free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        const xcb_query_extension_reply_t *res = xcb_get_extension_data(c, &xcb_res_id);
        if (res && res->present) {
            Reply<xcb_res_query_version_reply_t> version(
                xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
            haveRes = version && (version->server_major > 1 ||
                                  (version->server_major == 1 && version->server_minor >= 2));
        }
        primary = XCB_ATOM_PRIMARY;
        clockProperty = internAtom(c, "_KESTRIX_PRIMARY_CLOCK");
        netWmPid = internAtom(c, "_NET_WM_PID");
        clientLeader = internAtom(c, "WM_CLIENT_LEADER");
        clockWindow = makeWindow(c, screen);
        xcb_xfixes_select_selection_input(c, screen->root, primary,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
        watch = c;
        xfixesEvent = ext->first_event;
        return true;
    }

    // The server's time now: a zero-length append to our window comes back as a PropertyNotify with it.
    // Every owner change the server made before is queued ahead of that notice.
    std::optional<xcb_timestamp_t> serverNow()
    {
        xcb_change_property(watch, XCB_PROP_MODE_APPEND, clockWindow, clockProperty, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(watch);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(watch)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                    auto *notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event);
                    ++changeCount;
                    changeSeen = true;
                    lastOwner = notify->owner;
                    lastChange =
                        notify->selection_timestamp ? notify->selection_timestamp : notify->timestamp;
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                    if (notify->window == clockWindow && notify->atom == clockProperty) {
                        const xcb_timestamp_t time = notify->time;
                        free(event);
                        return time;
                    }
                }
                free(event);
            }
            if (xcb_connection_has_error(watch))
                return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd fd{xcb_get_file_descriptor(watch), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()) + 1);
        }
    }

    qint32 pidFromProperties(xcb_window_t window)
    {
        for (int level = 0; window != XCB_NONE && level <= kMaxAncestors; ++level) {
            if (const auto pid = cardinalProperty(watch, window, netWmPid, XCB_ATOM_CARDINAL))
                return qint32(*pid);
            if (const auto leader = cardinalProperty(watch, window, clientLeader, XCB_ATOM_WINDOW)) {
                if (*leader != window)
                    if (const auto pid = cardinalProperty(watch, *leader, netWmPid, XCB_ATOM_CARDINAL))
                        return qint32(*pid);
            }
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(watch, xcb_query_tree(watch, window), nullptr));
            if (!tree || tree->parent == tree->root)
                break;
            window = tree->parent;
        }
        return 0;
    }

    qint32 pidOfWindow(xcb_window_t window)
    {
        // Not cached: the server hands a gone client's resource ids to the next one.
        if (window == XCB_NONE)
            return 0;
        // What the program says of itself first: X-Resource knows the process that connected, which a
        // program that forked after connecting (as xclip does) has left.
        if (const qint32 pid = pidFromProperties(window); pid > 0)
            return pid;
        if (!haveRes)
            return 0;
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Reply<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(watch, xcb_res_query_client_ids(watch, 1, &spec), nullptr));
        if (!reply)
            return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1)
                return qint32(*xcb_res_client_id_value_value(it.data));
        }
        return 0;
    }

    std::optional<Owner> currentOwner()
    {
        std::lock_guard lock(watchMutex);
        if (!startWatch())
            return std::nullopt;
        const QDateTime wallNow = QDateTime::currentDateTimeUtc();
        const std::optional<xcb_timestamp_t> now = serverNow();
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(watch, xcb_get_selection_owner(watch, primary), nullptr));
        if (!reply || reply->owner == XCB_NONE)
            return std::nullopt;
        Owner owner;
        owner.changeCount = changeCount;
        owner.pid = pidOfWindow(reply->owner);
        // Server times count milliseconds and wrap around; the difference does not mind.
        if (now && changeSeen && lastOwner == reply->owner) {
            const uint32_t ago = uint32_t(*now - lastChange);
            if (ago < 0x7fffffff)
                owner.changedAt = wallNow.addMSecs(-qint64(ago));
        }
        return owner;
    }

    // ---- reading ----

    bool startReader()
    {
        if (readTried)
            return reader != nullptr;
        readTried = true;
        int screenNumber = 0;
        xcb_connection_t *c = connect(&screenNumber);
        if (!c)
            return false;
        xcb_screen_t *screen = screenOf(c, screenNumber);
        if (!screen) {
            xcb_disconnect(c);
            return false;
        }
        readPrimary = XCB_ATOM_PRIMARY;
        targetsAtom = internAtom(c, "TARGETS");
        incrAtom = internAtom(c, "INCR");
        transferProperty = internAtom(c, "_KESTRIX_PRIMARY_TRANSFER");
        readWindow = makeWindow(c, screen);
        xcb_flush(c);
        reader = c;
        return true;
    }

    x11::XcbEventPtr waitForEvent(const std::function<bool(xcb_generic_event_t *)> &wanted,
                                  std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(reader)) {
                if (wanted(event))
                    return x11::XcbEventPtr(event);
                free(event);
            }
            if (xcb_connection_has_error(reader))
                return nullptr;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return nullptr;
            xcb_flush(reader);
            pollfd fd{xcb_get_file_descriptor(reader), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()) + 1);
        }
    }

    std::optional<QByteArray> convert(xcb_atom_t target, std::chrono::milliseconds timeout, qint64 limit,
                                      qint64 *tooLarge)
    {
        xcb_delete_property(reader, readWindow, transferProperty);
        xcb_convert_selection(reader, readWindow, readPrimary, target, transferProperty, XCB_CURRENT_TIME);
        xcb_flush(reader);
        x11::XcbEventPtr event = waitForEvent(
            [this, target](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(e);
                return notify->requestor == readWindow && notify->selection == readPrimary &&
                       notify->target == target;
            },
            timeout);
        if (!event || reinterpret_cast<xcb_selection_notify_event_t *>(event.get())->property == XCB_NONE)
            return std::nullopt;
        x11::SelectionTransfer transfer{
            reader,
            readWindow,
            transferProperty,
            incrAtom,
            [this](const auto &wanted, std::chrono::milliseconds wait) { return waitForEvent(wanted, wait); },
            timeout};
        std::optional<QByteArray> data = transfer.read(limit, tooLarge);
        if (transfer.abandoned) {
            const QByteArray name = "_KESTRIX_PRIMARY_TRANSFER_" + QByteArray::number(++abandonedTransfers);
            transferProperty = internAtom(reader, name.constData());
        }
        return data;
    }

    std::optional<Contents> read(const QStringList &types, std::chrono::milliseconds timeout, qint64 maxBytes)
    {
        std::lock_guard lock(readMutex);
        if (!startReader())
            return std::nullopt;
        const std::optional<QByteArray> list = convert(targetsAtom, timeout, 64 * 1024, nullptr);
        if (!list)
            return std::nullopt;
        Contents contents;
        QHash<QString, xcb_atom_t> offered; // target name → atom
        const auto *atoms = reinterpret_cast<const xcb_atom_t *>(list->constData());
        for (qsizetype i = 0; i < list->size() / qsizetype(sizeof(xcb_atom_t)); ++i) {
            const QString name = atomName(reader, atoms[i]);
            if (name.isEmpty() || offered.contains(name))
                continue;
            offered.insert(name, atoms[i]);
            const QString type = X11Pasteboard::typeForTarget(name);
            if (!type.isEmpty() && !contents.types.contains(type))
                contents.types.append(type);
        }
        qint64 left = maxBytes > 0 ? maxBytes : -1;
        for (const QString &type : types) {
            QStringList candidates = X11Pasteboard::targetsForType(type);
            if (type == kPasteboardPlainTextType)
                for (const char *legacy : kLegacyTextTargets)
                    candidates.append(QString::fromLatin1(legacy));
            for (const QString &target : candidates) {
                if (!offered.contains(target))
                    continue;
                qint64 tooLarge = 0;
                const std::optional<QByteArray> data =
                    convert(offered.value(target), timeout, left, &tooLarge);
                if (!data && tooLarge > 0) {
                    qCWarning(logPrimary).noquote()
                        << QStringLiteral("refused %1 bytes of the primary selection's %2: more than the %3 "
                                          "bytes allowed")
                               .arg(tooLarge)
                               .arg(target)
                               .arg(left);
                    break;
                }
                if (!data)
                    continue;
                if (left >= 0)
                    left -= data->size();
                contents.strings.insert(type, decodeText(*data, target));
                break;
            }
        }
        return contents;
    }
};

std::shared_ptr<PrimarySelection> X11PrimarySelection::sharedWatcher()
{
    static auto *watcher = new std::shared_ptr<PrimarySelection>(std::make_shared<X11PrimarySelection>());
    return *watcher;
}

X11PrimarySelection::X11PrimarySelection() : d(std::make_unique<Impl>()) {}

X11PrimarySelection::~X11PrimarySelection() = default;

void X11PrimarySelection::startWatching()
{
    std::lock_guard lock(d->watchMutex);
    d->startWatch();
}

std::optional<PrimarySelection::Owner> X11PrimarySelection::owner()
{
    return d->currentOwner();
}

std::optional<PrimarySelection::Contents>
X11PrimarySelection::read(const QStringList &types, std::chrono::milliseconds timeout, qint64 maxBytes)
{
    return d->read(types, timeout, maxBytes);
}

} // namespace platform
