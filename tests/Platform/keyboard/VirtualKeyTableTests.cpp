/*
 * Compiles XKB keymaps by layout name and checks the virtual key table against them in both
 * directions, from key code to XKB keycode and back. The last test uses the same key codes to ask
 * layouts which character a key position types. The keymaps are compiled from the installed XKB
 * data, so each test first asserts that it got one.
 */
#include "Platform/keyboard/linux/VirtualKeyTable.h"
#include "Platform/keyboard/linux/XkbKeyboardLayout.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Keymaps are reference counted by libxkbcommon; this gives up the one reference that the
// unique_ptr holds.
struct KeymapDeleter {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// Returns null if the layout does not compile. The context flag keeps the XKB_DEFAULT_*
// environment variables from changing the result.
Keymap keymapFor(const char *layout, const char *variant = "")
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    Keymap keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    // The keymap keeps its own reference to the context, so ours can go at once.
    xkb_context_unref(context);
    return keymap;
}

TEST(VirtualKeyTableTests, EveryEntryNamesAKeyThatTypesItsKeysymOnUS)
{
    const Keymap us = keymapFor("us");
    ASSERT_TRUE(us);
    // The US layout puts other symbols on these keys (media keys on F13 and up, nothing on the JIS keys),
    // so only their names are checked.
    const std::set<quint16> otherOnUS{10, 64, 79, 80, 90, 93, 94, 95, 105, 106, 107, 113};
    std::set<quint16> codes;
    for (const platform::VirtualKey &key : platform::virtualKeyTable()) {
        SCOPED_TRACE(key.code);
        EXPECT_LT(key.code, 128);
        EXPECT_TRUE(codes.insert(key.code).second) << "listed twice";
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(us.get(), key.keyName);
        ASSERT_NE(keycode, XKB_KEYCODE_INVALID) << key.keyName;
        // Looking up by code must reach the same keycode as looking up the entry's key name.
        EXPECT_EQ(platform::keycodeForVirtualKey(us.get(), key.code), keycode);
        if (otherOnUS.count(key.code))
            continue;
        const xkb_keysym_t *syms = nullptr;
        // Layout 0 and level 0 mean the first layout with no modifier held, so the table has to
        // list the unshifted keysym.
        ASSERT_GE(xkb_keymap_key_get_syms_by_level(us.get(), keycode, 0, 0, &syms), 1);
        EXPECT_EQ(syms[0], key.keysym) << key.keyName;
    }
    EXPECT_EQ(platform::keycodeForVirtualKey(us.get(), 63), XKB_KEYCODE_INVALID); // fn
    EXPECT_EQ(platform::keycodeForVirtualKey(us.get(), 127), XKB_KEYCODE_INVALID);
    EXPECT_EQ(platform::keycodeForVirtualKey(us.get(), 500), XKB_KEYCODE_INVALID);
}

TEST(VirtualKeyTableTests, CommandAndControlShareCtrlAndReadBackAsCommand)
{
    const Keymap us = keymapFor("us");
    ASSERT_TRUE(us);
    const xkb_keycode_t ctrl = platform::keycodeForVirtualKey(us.get(), 55);
    // Codes 55 and 59 lead to one keycode, so the way back can name only one of them: 59 goes to
    // Ctrl and returns as 55.
    EXPECT_EQ(platform::keycodeForVirtualKey(us.get(), 59), ctrl);
    EXPECT_EQ(platform::virtualKeyCodeForKeycode(us.get(), ctrl), 55);
    EXPECT_EQ(platform::virtualKeyCodeForKeycode(us.get(), platform::keycodeForVirtualKey(us.get(), 8)), 8);
    // No entry has this keycode. The answer is -1 because 0 is a real key code, the one that types
    // "a" on the US layout.
    EXPECT_EQ(platform::virtualKeyCodeForKeycode(us.get(), 1), -1);
}

TEST(VirtualKeyTableTests, LayoutsTranslateByKeyPosition)
{
    const auto qwerty = platform::XkbKeyboardLayout::usQwerty();
    ASSERT_TRUE(qwerty);
    EXPECT_EQ(qwerty->inputSourceId(), QStringLiteral("xkb:us"));
    EXPECT_FALSE(qwerty->localizedName().isEmpty());
    EXPECT_EQ(qwerty->characterForKeyCode(8), QStringLiteral("c"));
    EXPECT_EQ(qwerty->characterForKeyCode(0), QStringLiteral("a"));
    EXPECT_EQ(qwerty->characterForKeyCode(49), QStringLiteral(" "));
    EXPECT_TRUE(qwerty->characterForKeyCode(123).isEmpty()); // an arrow types nothing
    EXPECT_TRUE(qwerty->characterForKeyCode(63).isEmpty());

    // Dvorak puts c where QWERTY has i; a dead key types nothing.
    const Keymap dvorak = keymapFor("us", "dvorak");
    ASSERT_TRUE(dvorak);
    // The layout is given a plain pointer, and dvorak, declared first, outlives it.
    const platform::XkbKeyboardLayout dvorakLayout(dvorak.get(), 0, QStringLiteral("xkb:us(dvorak)"));
    EXPECT_EQ(dvorakLayout.characterForKeyCode(34), QStringLiteral("c"));
    const Keymap intl = keymapFor("us", "intl");
    ASSERT_TRUE(intl);
    EXPECT_TRUE(platform::XkbKeyboardLayout(intl.get(), 0, {}).characterForKeyCode(39).isEmpty()); // dead acute

    EXPECT_TRUE(platform::XkbKeyboardLayout::typesLatinLetters(qwerty->keymap(), 0));
    const Keymap russian = keymapFor("ru");
    ASSERT_TRUE(russian);
    // The Russian layout types Cyrillic at the positions where the US one has Latin letters.
    EXPECT_FALSE(platform::XkbKeyboardLayout::typesLatinLetters(russian.get(), 0));
}

} // namespace
