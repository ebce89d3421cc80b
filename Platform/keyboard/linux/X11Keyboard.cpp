#include "Platform/keyboard/linux/X11Keyboard.h"

#include "Platform/keyboard/linux/VirtualKeyTable.h"
#include "Platform/keyboard/linux/X11KeyboardLayoutWatcher.h"
#include "Platform/keyboard/linux/XkbKeyboardLayout.h"

#include <QStringList>
#include <QtDebug>

#include <xcb/xcb.h>
// xcb's XKB header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Posting goes through XTest, which feeds the server's input as a keyboard would. XTest cannot aim at one
// process: events for a process id or for any tap ("app", "hid", "session") all reach the window that
// has the keyboard focus.
//
// A key goes out as the key the user's keyboard has at that place, with the active layout as it is, so
// the application sees what the user's own press would give: toolkits match a Ctrl shortcut on every
// layout of the keymap. Only where no layout of the keymap types Latin letters (a lone Cyrillic layout)
// is there nothing to match a Ctrl+X on; there a letter pressed with Ctrl (or Super) goes out on a spare
// keycode bound to the letter for the press, and unbound after it.
class X11Keyboard final : public Keyboard {
public:
    ~X11Keyboard() override
    {
        m_watcher.reset();
        for (auto &layout : m_layouts)
            layout.reset();
        if (m_keymap)
            xkb_keymap_unref(m_keymap);
        if (m_context)
            xkb_context_unref(m_context);
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    void post(const KeyEvent &event, qint32, quint32) override
    {
        std::lock_guard lock(m_mutex);
        if (!connectLocked() || !m_hasXTest)
            return;
        updateKeymapLocked();
        if (postOnSpareKeyLocked(event))
            return;
        const xkb_keycode_t keycode = keycodeForVirtualKey(m_keymap, event.keyCode);
        if (keycode == XKB_KEYCODE_INVALID || keycode > 255)
            return;
        // Command and Control both press Ctrl: count presses per X key so that the key goes down once and
        // up with the last release.
        int &held = m_held[keycode];
        if (event.keyDown) {
            if (held++ > 0)
                return;
        } else if (held > 0 && --held > 0) {
            return;
        }
        xcb_test_fake_input(m_connection, event.keyDown ? XCB_KEY_PRESS : XCB_KEY_RELEASE, uint8_t(keycode),
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Sent at once: the last release of a press has no pause after it, and a Ctrl left in the buffer
        // would stay down for every other client until this connection's next request.
        xcb_flush(m_connection);
    }

    void pause(std::chrono::microseconds duration) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_connection)
                xcb_flush(m_connection);
        }
        std::this_thread::sleep_for(duration);
    }

    quint64 currentModifierFlags() override
    {
        std::lock_guard lock(m_mutex);
        if (!connectLocked())
            return 0;
        xcb_query_pointer_reply_t *reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        if (!reply)
            return 0;
        const uint16_t mask = reply->mask;
        std::free(reply);
        // Ctrl reads as Command, Alt (Mod1) as Option, Super (Mod4) as Control.
        quint64 flags = 0;
        if (mask & XCB_MOD_MASK_SHIFT)
            flags |= KeyFlagShift;
        if (mask & XCB_MOD_MASK_CONTROL)
            flags |= KeyFlagCommand;
        if (mask & XCB_MOD_MASK_1)
            flags |= KeyFlagOption;
        if (mask & XCB_MOD_MASK_4)
            flags |= KeyFlagControl;
        return flags;
    }

    QList<KeyboardLayoutPtr> currentLayouts() override
    {
        std::lock_guard lock(m_mutex);
        if (!connectLocked())
            return {};
        // The state's round trip comes first: every keymap change the server made before it has then
        // arrived as an event, so a setxkbmap that finished is seen now, not at the next call.
        xkb_layout_index_t current = 0;
        if (xcb_xkb_get_state_reply_t *state = xcb_xkb_get_state_reply(
                m_connection, xcb_xkb_get_state(m_connection, xcb_xkb_device_spec_t(m_deviceId)), nullptr)) {
            current = state->group;
            std::free(state);
        }
        updateKeymapLocked();
        if (!m_keymap)
            return {};
        const xkb_layout_index_t count = xkb_keymap_num_layouts(m_keymap);
        if (current >= count)
            current = 0;
        QList<KeyboardLayoutPtr> layouts{layoutLocked(current)};
        for (xkb_layout_index_t layout = 0; layout < count; ++layout) {
            if (layout != current)
                layouts.append(layoutLocked(layout));
        }
        return layouts;
    }

    void setLayoutChangeHandler(std::function<void()> handler) override
    {
        // Main thread only, like the watcher's notifier; posting never touches it.
        m_watcher.reset();
        if (handler)
            m_watcher = std::make_unique<X11KeyboardLayoutWatcher>(std::move(handler));
    }

    KeyboardLayoutPtr qwertyLayout() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_qwertyTried) {
            m_qwertyTried = true;
            m_qwerty = XkbKeyboardLayout::usQwerty();
        }
        return m_qwerty;
    }

    int keyCodeForNativeKeycode(quint32 nativeKeycode) override
    {
        std::lock_guard lock(m_mutex);
        if (!connectLocked())
            return -1;
        updateKeymapLocked();
        return virtualKeyCodeForKeycode(m_keymap, nativeKeycode);
    }

private:
    std::shared_ptr<XkbKeyboardLayout> layoutLocked(xkb_layout_index_t index)
    {
        std::shared_ptr<XkbKeyboardLayout> &layout = m_layouts[index];
        if (!layout)
            layout = std::make_shared<XkbKeyboardLayout>(m_keymap, index, inputSourceIdLocked(index));
        return layout;
    }

    // A letter shortcut on a keymap without Latin letters goes out on a spare key bound to the letter;
    // its release finds the same key. True when the event was handled here.
    bool postOnSpareKeyLocked(const KeyEvent &event)
    {
        if (!event.keyDown) {
            const auto bound = m_spareKeys.find(event.keyCode);
            if (bound == m_spareKeys.end())
                return false;
            const xcb_keycode_t spare = bound->second;
            m_spareKeys.erase(bound);
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, spare, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            bindLocked(spare, XKB_KEY_NoSymbol);
            xcb_flush(m_connection);
            return true;
        }
        if (!(event.flags & (KeyFlagCommand | KeyFlagControl)) || !m_keymap || m_keymapHasLatinLayout)
            return false;
        const VirtualKey *key = virtualKeyForCode(event.keyCode);
        if (!key || key->keysym < XKB_KEY_a || key->keysym > XKB_KEY_z || m_spareKeys.count(event.keyCode))
            return false;
        const std::optional<xcb_keycode_t> spare = spareKeycodeLocked();
        if (!spare)
            return false;
        bindLocked(*spare, key->keysym);
        m_spareKeys[event.keyCode] = *spare;
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, *spare, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        return true;
    }

    // The highest keycode no layout gives a symbol and no other letter is bound to now.
    std::optional<xcb_keycode_t> spareKeycodeLocked() const
    {
        const xkb_keycode_t min = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(m_keymap), 8);
        const xkb_keycode_t max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(m_keymap), 255);
        for (xkb_keycode_t keycode = max; keycode >= min; --keycode) {
            if (xkb_keymap_num_layouts_for_key(m_keymap, keycode) != 0)
                continue;
            bool taken = false;
            for (const auto &[code, spare] : m_spareKeys)
                taken = taken || spare == keycode;
            if (!taken)
                return xcb_keycode_t(keycode);
        }
        return std::nullopt;
    }

    // Binds the letter (lower case, upper with Shift) to the key, or clears it with NoSymbol. The server
    // tells every client of the change before it handles the press that follows on this connection.
    void bindLocked(xcb_keycode_t keycode, xkb_keysym_t letter)
    {
        const xcb_keysym_t keysyms[2]{letter,
                                      letter == XKB_KEY_NoSymbol ? letter : xkb_keysym_to_upper(letter)};
        xcb_change_keyboard_mapping(m_connection, 1, keycode, 2, keysyms);
    }

    bool connectLocked()
    {
        if (m_connection)
            return true;
        if (m_failed)
            return false;
        m_failed = true; // until everything below worked
        int screenNumber = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            qWarning("Keyboard: cannot connect to the X server; keys are not posted or read");
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            xcb_disconnect(connection);
            return false;
        }
        m_root = screens.data->root;
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                         XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                         nullptr, nullptr, &m_xkbEventBase, nullptr)) {
            xcb_disconnect(connection);
            qWarning("Keyboard: the X server has no XKB extension");
            return false;
        }
        m_deviceId = xkb_x11_get_core_keyboard_device_id(connection);
        const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &xcb_test_id);
        m_hasXTest = xtest && xtest->present;
        if (!m_hasXTest)
            qWarning("Keyboard: the X server has no XTEST extension; keys are not posted");

        // A changed keymap (setxkbmap, a new keyboard) is noticed through these events at the next use.
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                  XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                  XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                  XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        xcb_xkb_select_events_aux(connection, xcb_xkb_device_spec_t(m_deviceId), events, 0, 0, mapParts,
                                  mapParts, &details);
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        m_connection = connection;
        m_failed = false;
        m_keymapDirty = true;
        return true;
    }

    void updateKeymapLocked()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == m_xkbEventBase)
                m_keymapDirty = true;
            std::free(event);
        }
        if (!m_keymapDirty && m_keymap)
            return;
        xkb_keymap *keymap = m_context ? xkb_x11_keymap_new_from_device(m_context, m_connection, m_deviceId,
                                                                        XKB_KEYMAP_COMPILE_NO_FLAGS)
                                       : nullptr;
        if (!keymap)
            return; // keep the previous one
        if (m_keymap)
            xkb_keymap_unref(m_keymap);
        m_keymap = keymap;
        m_keymapDirty = false;
        m_layouts.assign(xkb_keymap_num_layouts(m_keymap), nullptr);
        m_keymapHasLatinLayout = false;
        for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(m_keymap); ++layout)
            m_keymapHasLatinLayout =
                m_keymapHasLatinLayout || XkbKeyboardLayout::typesLatinLetters(m_keymap, layout);
        m_held.clear();
        readRuleNamesLocked();
    }

    // The layouts and variants the keymap was made from ("us,de" and ",nodeadkeys"), for identifiers.
    void readRuleNamesLocked()
    {
        m_ruleLayouts.clear();
        m_ruleVariants.clear();
        static const char kName[] = "_XKB_RULES_NAMES";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, sizeof kName - 1, kName), nullptr);
        if (!atom)
            return;
        const xcb_atom_t name = atom->atom;
        std::free(atom);
        if (name == XCB_ATOM_NONE)
            return;
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, name, XCB_ATOM_STRING, 0, 1024), nullptr);
        if (!property)
            return;
        const QByteArray value(static_cast<const char *>(xcb_get_property_value(property)),
                               xcb_get_property_value_length(property));
        std::free(property);
        const QList<QByteArray> fields = value.split('\0');
        if (fields.size() > 2)
            m_ruleLayouts = QString::fromUtf8(fields[2]).split(QLatin1Char(','));
        if (fields.size() > 3)
            m_ruleVariants = QString::fromUtf8(fields[3]).split(QLatin1Char(','));
    }

    QString inputSourceIdLocked(xkb_layout_index_t layout) const
    {
        if (qsizetype(layout) >= m_ruleLayouts.size() || m_ruleLayouts[layout].isEmpty())
            return {};
        QString id = QStringLiteral("xkb:") + m_ruleLayouts[layout];
        if (qsizetype(layout) < m_ruleVariants.size() && !m_ruleVariants[layout].isEmpty())
            id += QLatin1Char('(') + m_ruleVariants[layout] + QLatin1Char(')');
        return id;
    }

    std::mutex m_mutex;
    xcb_connection_t *m_connection = nullptr;
    bool m_failed = false;
    xcb_window_t m_root = XCB_NONE;
    int32_t m_deviceId = -1;
    uint8_t m_xkbEventBase = 0;
    bool m_hasXTest = false;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    bool m_keymapDirty = true;
    QStringList m_ruleLayouts;
    QStringList m_ruleVariants;
    std::vector<std::shared_ptr<XkbKeyboardLayout>> m_layouts;
    std::shared_ptr<XkbKeyboardLayout> m_qwerty;
    bool m_qwertyTried = false;
    std::map<xkb_keycode_t, int> m_held;
    bool m_keymapHasLatinLayout = true;
    // Virtual key code to the spare keycode its letter is bound to while the key is down.
    std::map<quint16, xcb_keycode_t> m_spareKeys;
    std::unique_ptr<X11KeyboardLayoutWatcher> m_watcher; // main thread
};

} // namespace

std::shared_ptr<Keyboard> makeX11Keyboard()
{
    return std::make_shared<X11Keyboard>();
}

} // namespace platform
