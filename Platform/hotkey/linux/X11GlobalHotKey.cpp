#include "Platform/hotkey/linux/X11GlobalHotKey.h"

#include "Platform/keyboard/Keyboard.h"
#include "Platform/keyboard/linux/VirtualKeyTable.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <xcb/xcb.h>
// xcb's XKB header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <cstdlib>

Q_LOGGING_CATEGORY(logHotKey, "kestrix.hotkey", QtWarningMsg)

namespace platform {

namespace {

constexpr uint8_t kBadAccess = 10;
constexpr uint8_t kMappingNotify = 34;
// Num Lock is Mod2 on every common keymap; Caps Lock is Lock.
constexpr std::array<quint16, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                               XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

struct X11GlobalHotKey::Impl {
    QByteArray displayName;
    bool haveDisplayName = false;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    int32_t deviceId = -1;
    uint8_t xkbEventBase = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    // What is registered, and the X key it is grabbed on now (0 when none).
    bool active = false;
    quint16 keyCode = 0;
    quint16 mask = 0;
    xcb_keycode_t grabbedKeycode = 0;
    Handler handler;

    ~Impl()
    {
        notifier.reset();
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
        if (connection)
            xcb_disconnect(connection);
    }

    bool connect()
    {
        if (connection)
            return !xcb_connection_has_error(connection);
        int screenNumber = 0;
        connection = xcb_connect(haveDisplayName ? displayName.constData() : nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        root = screens.data->root;
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                         XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                         nullptr, nullptr, &xkbEventBase, nullptr))
            return false;
        deviceId = xkb_x11_get_core_keyboard_device_id(connection);
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t mapParts =
            XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        xcb_xkb_select_events_aux(connection, xcb_xkb_device_spec_t(deviceId), events, 0, 0, mapParts,
                                  mapParts, &details);
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        readKeymap();
        notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                         [this] { readEvents(); });
        xcb_flush(connection);
        return true;
    }

    void readKeymap()
    {
        xkb_keymap *fresh = context ? xkb_x11_keymap_new_from_device(context, connection, deviceId,
                                                                     XKB_KEYMAP_COMPILE_NO_FLAGS)
                                    : nullptr;
        if (!fresh)
            return; // keep the previous one
        if (keymap)
            xkb_keymap_unref(keymap);
        keymap = fresh;
    }

    void ungrab()
    {
        if (!grabbedKeycode)
            return;
        for (const quint16 variant : kLockVariants)
            xcb_ungrab_key(connection, grabbedKeycode, root, uint16_t(mask | variant));
        // A round trip: once this returns the server has released the key, so another client (or a new
        // registration) can take it at once.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        grabbedKeycode = 0;
    }

    Result grab()
    {
        const xkb_keycode_t keycode = keymap ? keycodeForVirtualKey(keymap, keyCode) : XKB_KEYCODE_INVALID;
        if (keycode == XKB_KEYCODE_INVALID || keycode > 255)
            return Result::NoSuchKey;
        bool taken = false;
        std::array<xcb_void_cookie_t, kLockVariants.size()> cookies{};
        for (size_t i = 0; i < kLockVariants.size(); ++i)
            cookies[i] =
                xcb_grab_key_checked(connection, 1, root, uint16_t(mask | kLockVariants[i]),
                                     xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
                taken = taken || error->error_code == kBadAccess;
                std::free(error);
            }
        }
        grabbedKeycode = xcb_keycode_t(keycode);
        if (taken) {
            // A partial grab would answer only with some lock keys held: give all of it back.
            ungrab();
            return Result::TakenByOtherClient;
        }
        return Result::Registered;
    }

    void readEvents()
    {
        bool remap = false;
        bool pressed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
                const quint16 held = press->state & ~quint16(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2) & 0xff;
                pressed =
                    pressed || (active && grabbedKeycode && press->detail == grabbedKeycode && held == mask);
            } else if (type == kMappingNotify || (xkbEventBase && type == xkbEventBase)) {
                remap = true;
            }
            std::free(event);
        }
        if (remap && active) {
            readKeymap();
            ungrab();
            const Result result = grab();
            if (result != Result::Registered)
                qCWarning(logHotKey) << "the hot key could not be grabbed again after a keyboard change";
        }
        if (xcb_connection_has_error(connection))
            notifier->setEnabled(false);
        if (pressed && handler) {
            const Handler call = handler; // the handler may register another combination
            call();
        }
    }
};

X11GlobalHotKey::X11GlobalHotKey(const char *displayName) : d(std::make_unique<Impl>())
{
    if (displayName) {
        d->displayName = displayName;
        d->haveDisplayName = true;
    }
}

X11GlobalHotKey::~X11GlobalHotKey()
{
    if (d->connection && !xcb_connection_has_error(d->connection))
        d->ungrab();
}

quint16 X11GlobalHotKey::modifierMaskForFlags(quint64 flags)
{
    quint16 mask = 0;
    if (flags & KeyFlagCommand)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & KeyFlagOption)
        mask |= XCB_MOD_MASK_1;
    if (flags & KeyFlagControl)
        mask |= XCB_MOD_MASK_4;
    if (flags & KeyFlagShift)
        mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

GlobalHotKey::Result X11GlobalHotKey::registerHotKey(quint16 keyCode, quint64 modifierFlags, Handler handler)
{
    unregisterHotKey();
    const quint16 mask = modifierMaskForFlags(modifierFlags);
    // A bare key would swallow the user's typing everywhere; only a function key may go without.
    if ((mask == 0 && !isFunctionKeyCode(keyCode)) || keyCode >= KeyCodeLimit)
        return Result::NoSuchKey;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !d->haveDisplayName)
        return Result::Unavailable;
    if (!d->connect())
        return Result::Unavailable;
    d->keyCode = keyCode;
    d->mask = mask;
    const Result result = d->grab();
    if (result != Result::Registered)
        return result;
    d->active = true;
    d->handler = std::move(handler);
    return result;
}

void X11GlobalHotKey::unregisterHotKey()
{
    d->active = false;
    d->handler = nullptr;
    if (d->connection && !xcb_connection_has_error(d->connection))
        d->ungrab();
}

} // namespace platform
