#pragma once

// The one fixed table from the program's virtual key codes (the ANSI layout's key positions, 0 to 127) to
// X keys. A key is named by its XKB key name (<AC01> is the key right of Caps Lock, which types "a" on
// QWERTY), so a code means the same physical key on every layout, exactly as the codes do on the system
// they come from; the keysym is what the key types on the US layout and finds the key in a keymap that
// uses other names. Codes without an entry (fn, the unused codes, the two JIS input-mode keys) are never
// posted.

#include <xkbcommon/xkbcommon.h>

#include <QtGlobal>

#include <span>

namespace platform {

struct VirtualKey {
    quint16 code;
    const char *keyName;
    xkb_keysym_t keysym;
};

std::span<const VirtualKey> virtualKeyTable();
/// The entry for a code; null when the code has none.
const VirtualKey *virtualKeyForCode(quint16 code);
/// The X keycode of the virtual key in the keymap: by key name, else by the keysym at level 1 of any
/// layout. XKB_KEYCODE_INVALID when the keymap has neither.
xkb_keycode_t keycodeForVirtualKey(xkb_keymap *keymap, quint16 code);
/// The virtual key code of an X keycode in the keymap (the reverse lookup, by key name); -1 when none.
int virtualKeyCodeForKeycode(xkb_keymap *keymap, xkb_keycode_t keycode);

} // namespace platform
