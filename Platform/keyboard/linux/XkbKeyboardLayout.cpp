/*
 * Answers what keys type in one layout of an xkbcommon keymap. Each object holds its own reference
 * on the keymap and a layout index, so it outlives the caller's reference; the name and identifier
 * are worked out once in the constructor. Lookups go from virtual key to X keycode to first-level
 * keysym to character.
 */
#include "Platform/keyboard/linux/XkbKeyboardLayout.h"

#include "Platform/keyboard/linux/VirtualKeyTable.h"

#include <array>

namespace platform {

XkbKeyboardLayout::XkbKeyboardLayout(xkb_keymap *keymap, xkb_layout_index_t layout, QString inputSourceId)
    : m_keymap(keymap ? xkb_keymap_ref(keymap) : nullptr), m_layout(layout), m_id(std::move(inputSourceId))
{
    if (m_keymap) {
        if (const char *name = xkb_keymap_layout_get_name(m_keymap, m_layout))
            m_name = QString::fromUtf8(name);
    }
    // Without an identifier from the caller the layout's name stands in: a layout named "German"
    // becomes "xkb:German".
    if (m_id.isEmpty())
        m_id = QStringLiteral("xkb:") + m_name;
}

XkbKeyboardLayout::~XkbKeyboardLayout()
{
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
}

std::shared_ptr<XkbKeyboardLayout> XkbKeyboardLayout::usQwerty()
{
    // The environment's XKB_DEFAULT_* settings must not turn the QWERTY layout into another one.
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return nullptr;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (!keymap)
        return nullptr;
    auto layout = std::make_shared<XkbKeyboardLayout>(keymap, 0, QStringLiteral("xkb:us"));
    // The layout took its own reference, so the one from creating the keymap is dropped here;
    // otherwise the keymap would leak.
    xkb_keymap_unref(keymap);
    return layout;
}

// Collects letters from all keys, wherever they sit, so AZERTY passes as well as QWERTY, while a
// Cyrillic layout fails. One missing letter is enough for false.
bool XkbKeyboardLayout::typesLatinLetters(xkb_keymap *keymap, xkb_layout_index_t layout)
{
    std::array<bool, 26> seen{};
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t max = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t keycode = min; keycode <= max; ++keycode) {
        // xkbcommon wraps an out-of-range layout index back into the key's range. Without this
        // check a key with one layout would answer for layout 1 with the symbols of layout 0.
        if (layout >= xkb_keymap_num_layouts_for_key(keymap, keycode))
            continue;
        const xkb_keysym_t *syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms);
        for (int i = 0; i < count; ++i) {
            if (syms[i] >= XKB_KEY_a && syms[i] <= XKB_KEY_z)
                seen[syms[i] - XKB_KEY_a] = true;
        }
    }
    for (bool letter : seen) {
        if (!letter)
            return false;
    }
    return true;
}

QString XkbKeyboardLayout::characterForKeyCode(quint16 keyCode) const
{
    const xkb_keycode_t keycode = keycodeForVirtualKey(m_keymap, keyCode);
    if (keycode == XKB_KEYCODE_INVALID || m_layout >= xkb_keymap_num_layouts_for_key(m_keymap, keycode))
        return {};
    const xkb_keysym_t *syms = nullptr;
    // A key may give no symbol or several at once; neither is a single character, so both yield an
    // empty string.
    if (xkb_keymap_key_get_syms_by_level(m_keymap, keycode, m_layout, 0, &syms) != 1)
        return {};
    // Dead keys and keys without a character give 0; characters outside the BMP are not one UTF-16 unit.
    const uint32_t character = xkb_keysym_to_utf32(syms[0]);
    if (character == 0 || character > 0xFFFF || (character >= 0xD800 && character <= 0xDFFF))
        return {};
    return QString(QChar(char16_t(character)));
}

} // namespace platform
