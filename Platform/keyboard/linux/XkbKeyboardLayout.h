#pragma once

// One layout (group) of an xkbcommon keymap: what each virtual key types at the first level.

#include "Platform/keyboard/Keyboard.h"

#include <xkbcommon/xkbcommon.h>

namespace platform {

class XkbKeyboardLayout final : public KeyboardLayout {
public:
    /// Takes a reference on the keymap.
    XkbKeyboardLayout(xkb_keymap *keymap, xkb_layout_index_t layout, QString inputSourceId);
    ~XkbKeyboardLayout() override;
    XkbKeyboardLayout(const XkbKeyboardLayout &) = delete;
    XkbKeyboardLayout &operator=(const XkbKeyboardLayout &) = delete;

    /// The US QWERTY layout, built from the XKB data files without a display; null when they are missing.
    static std::shared_ptr<XkbKeyboardLayout> usQwerty();
    /// True when the layout of the keymap types every Latin letter a to z at the first level.
    static bool typesLatinLetters(xkb_keymap *keymap, xkb_layout_index_t layout);

    QString localizedName() const override { return m_name; }
    QString inputSourceId() const override { return m_id; }
    bool hasLayoutData() const override { return m_keymap != nullptr; }
    QString characterForKeyCode(quint16 keyCode) const override;

    xkb_keymap *keymap() const { return m_keymap; }
    xkb_layout_index_t layoutIndex() const { return m_layout; }

private:
    xkb_keymap *m_keymap;
    xkb_layout_index_t m_layout;
    QString m_name;
    QString m_id;
};

} // namespace platform
