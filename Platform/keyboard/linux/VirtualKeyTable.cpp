/*
 * A constant table ties each virtual key code to an XKB key name and a keysym, and the functions
 * search it in both directions. From code to keycode, an index built on first use finds the row,
 * then the keymap is asked for the key name and, failing that, scanned for the keysym. From
 * keycode to code, the key's name is compared with the rows in table order, so the order of rows
 * sharing a name decides the answer. The keymap is passed in by the caller and nothing about it is
 * kept between calls.
 */
#include "Platform/keyboard/linux/VirtualKeyTable.h"

#include <array>
#include <cstring>

namespace platform {

namespace {

// Command and Control both press Ctrl, so that Command-C copies and Control-A still reaches a terminal
// as Ctrl-A; Option presses Alt. The Help key sits where PC keyboards have Insert.
constexpr VirtualKey kTable[] = {
    {0, "AC01", XKB_KEY_a},
    {1, "AC02", XKB_KEY_s},
    {2, "AC03", XKB_KEY_d},
    {3, "AC04", XKB_KEY_f},
    {4, "AC06", XKB_KEY_h},
    {5, "AC05", XKB_KEY_g},
    {6, "AB01", XKB_KEY_z},
    {7, "AB02", XKB_KEY_x},
    {8, "AB03", XKB_KEY_c},
    {9, "AB04", XKB_KEY_v},
    {10, "LSGT", XKB_KEY_less}, // the ISO key beside the left Shift
    {11, "AB05", XKB_KEY_b},
    {12, "AD01", XKB_KEY_q},
    {13, "AD02", XKB_KEY_w},
    {14, "AD03", XKB_KEY_e},
    {15, "AD04", XKB_KEY_r},
    {16, "AD06", XKB_KEY_y},
    {17, "AD05", XKB_KEY_t},
    {18, "AE01", XKB_KEY_1},
    {19, "AE02", XKB_KEY_2},
    {20, "AE03", XKB_KEY_3},
    {21, "AE04", XKB_KEY_4},
    {22, "AE06", XKB_KEY_6},
    {23, "AE05", XKB_KEY_5},
    {24, "AE12", XKB_KEY_equal},
    {25, "AE09", XKB_KEY_9},
    {26, "AE07", XKB_KEY_7},
    {27, "AE11", XKB_KEY_minus},
    {28, "AE08", XKB_KEY_8},
    {29, "AE10", XKB_KEY_0},
    {30, "AD12", XKB_KEY_bracketright},
    {31, "AD09", XKB_KEY_o},
    {32, "AD07", XKB_KEY_u},
    {33, "AD11", XKB_KEY_bracketleft},
    {34, "AD08", XKB_KEY_i},
    {35, "AD10", XKB_KEY_p},
    {36, "RTRN", XKB_KEY_Return},
    {37, "AC09", XKB_KEY_l},
    {38, "AC07", XKB_KEY_j},
    {39, "AC11", XKB_KEY_apostrophe},
    {40, "AC08", XKB_KEY_k},
    {41, "AC10", XKB_KEY_semicolon},
    {42, "BKSL", XKB_KEY_backslash},
    {43, "AB08", XKB_KEY_comma},
    {44, "AB10", XKB_KEY_slash},
    {45, "AB06", XKB_KEY_n},
    {46, "AB07", XKB_KEY_m},
    {47, "AB09", XKB_KEY_period},
    {48, "TAB", XKB_KEY_Tab},
    {49, "SPCE", XKB_KEY_space},
    {50, "TLDE", XKB_KEY_grave},
    {51, "BKSP", XKB_KEY_BackSpace},
    {53, "ESC", XKB_KEY_Escape},
    {54, "RCTL", XKB_KEY_Control_R}, // right Command
    {55, "LCTL", XKB_KEY_Control_L}, // Command
    {56, "LFSH", XKB_KEY_Shift_L},
    {57, "CAPS", XKB_KEY_Caps_Lock},
    {58, "LALT", XKB_KEY_Alt_L},     // Option
    {59, "LCTL", XKB_KEY_Control_L}, // Control
    {60, "RTSH", XKB_KEY_Shift_R},
    {61, "RALT", XKB_KEY_Alt_R},
    {62, "RCTL", XKB_KEY_Control_R},
    {64, "FK17", XKB_KEY_F17},
    {65, "KPDL", XKB_KEY_KP_Delete},
    {67, "KPMU", XKB_KEY_KP_Multiply},
    {69, "KPAD", XKB_KEY_KP_Add},
    {71, "NMLK", XKB_KEY_Num_Lock}, // keypad Clear
    {72, "VOL+", XKB_KEY_XF86AudioRaiseVolume},
    {73, "VOL-", XKB_KEY_XF86AudioLowerVolume},
    {74, "MUTE", XKB_KEY_XF86AudioMute},
    {75, "KPDV", XKB_KEY_KP_Divide},
    {76, "KPEN", XKB_KEY_KP_Enter},
    {78, "KPSU", XKB_KEY_KP_Subtract},
    {79, "FK18", XKB_KEY_F18},
    {80, "FK19", XKB_KEY_F19},
    {81, "KPEQ", XKB_KEY_KP_Equal},
    {82, "KP0", XKB_KEY_KP_Insert},
    {83, "KP1", XKB_KEY_KP_End},
    {84, "KP2", XKB_KEY_KP_Down},
    {85, "KP3", XKB_KEY_KP_Next},
    {86, "KP4", XKB_KEY_KP_Left},
    {87, "KP5", XKB_KEY_KP_Begin},
    {88, "KP6", XKB_KEY_KP_Right},
    {89, "KP7", XKB_KEY_KP_Home},
    {90, "FK20", XKB_KEY_F20},
    {91, "KP8", XKB_KEY_KP_Up},
    {92, "KP9", XKB_KEY_KP_Prior},
    {93, "AE13", XKB_KEY_yen},        // JIS Yen
    {94, "AB11", XKB_KEY_underscore}, // JIS underscore
    {95, "JPCM", XKB_KEY_KP_Separator}, // JIS keypad comma
    {96, "FK05", XKB_KEY_F5},
    {97, "FK06", XKB_KEY_F6},
    {98, "FK07", XKB_KEY_F7},
    {99, "FK03", XKB_KEY_F3},
    {100, "FK08", XKB_KEY_F8},
    {101, "FK09", XKB_KEY_F9},
    {103, "FK11", XKB_KEY_F11},
    {105, "FK13", XKB_KEY_F13},
    {106, "FK16", XKB_KEY_F16},
    {107, "FK14", XKB_KEY_F14},
    {109, "FK10", XKB_KEY_F10},
    {110, "COMP", XKB_KEY_Menu}, // contextual menu
    {111, "FK12", XKB_KEY_F12},
    {113, "FK15", XKB_KEY_F15},
    {114, "INS", XKB_KEY_Insert}, // Help
    {115, "HOME", XKB_KEY_Home},
    {116, "PGUP", XKB_KEY_Prior},
    {117, "DELE", XKB_KEY_Delete}, // forward delete
    {118, "FK04", XKB_KEY_F4},
    {119, "END", XKB_KEY_End},
    {120, "FK02", XKB_KEY_F2},
    {121, "PGDN", XKB_KEY_Next},
    {122, "FK01", XKB_KEY_F1},
    {123, "LEFT", XKB_KEY_Left},
    {124, "RGHT", XKB_KEY_Right},
    {125, "DOWN", XKB_KEY_Down},
    {126, "UP", XKB_KEY_Up},
};

// The rows indexed by code, built once; the initialization of a local static is thread-safe. Codes
// without a row, such as 52 or 63, stay null.
const std::array<const VirtualKey *, 128> &byCode()
{
    static const std::array<const VirtualKey *, 128> index = [] {
        std::array<const VirtualKey *, 128> built{};
        // Every code in the table must be below 128, the size of the array, and have a single row,
        // since a later duplicate would replace the earlier one.
        for (const VirtualKey &key : kTable)
            built[key.code] = &key;
        return built;
    }();
    return index;
}

} // namespace

std::span<const VirtualKey> virtualKeyTable()
{
    // The span views static storage, so it and pointers to its rows stay valid for the whole run.
    return kTable;
}

const VirtualKey *virtualKeyForCode(quint16 code)
{
    // The bounds check comes first because a quint16 can hold values far beyond the 128 slots.
    return code < byCode().size() ? byCode()[code] : nullptr;
}

// Tries the key's position first and what it types second. Code 0 asks for the name AC01, and only
// a keymap without that name is searched for a key that types "a". An unknown code and a null
// keymap both give XKB_KEYCODE_INVALID.
xkb_keycode_t keycodeForVirtualKey(xkb_keymap *keymap, quint16 code)
{
    const VirtualKey *key = virtualKeyForCode(code);
    if (!key || !keymap)
        return XKB_KEYCODE_INVALID;
    const xkb_keycode_t byName = xkb_keymap_key_by_name(keymap, key->keyName);
    if (byName != XKB_KEYCODE_INVALID)
        return byName;
    // The scan runs upward from the lowest keycode, so when several keys type the keysym, the
    // lowest keycode wins.
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t max = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t keycode = min; keycode <= max; ++keycode) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
        // All layouts of the key are tried, because the Latin letters may be in a later one: with
        // a Cyrillic layout first and US second, "a" turns up at layout index 1.
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_keysym_t *syms = nullptr;
            // Level index 0 is what the key types without Shift. One level may hold several
            // keysyms, and a match with one of them is enough.
            const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms);
            for (int i = 0; i < count; ++i) {
                if (syms[i] == key->keysym)
                    return keycode;
            }
        }
    }
    return XKB_KEYCODE_INVALID;
}

// Not an exact inverse of keycodeForVirtualKey(): codes 55 and 59 both lead to the key LCTL, which
// reads back as 55. There is no keysym fallback here, so a key whose name is not in the table
// gives -1.
int virtualKeyCodeForKeycode(xkb_keymap *keymap, xkb_keycode_t keycode)
{
    const char *name = keymap ? xkb_keymap_key_get_name(keymap, keycode) : nullptr;
    if (!name)
        return -1;
    // Left Ctrl is both Command and Control; it reads as Command, as held keys do.
    for (const VirtualKey &key : kTable) {
        // The first row with the name wins, so row 55 must stay before 59. In the same way RCTL
        // reads as 54, not 62.
        if (std::strcmp(key.keyName, name) == 0)
            return key.code;
    }
    return -1;
}

} // namespace platform
