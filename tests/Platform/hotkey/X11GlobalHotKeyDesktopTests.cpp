// The summon hot key on the test desktop: xdotool plays the user pressing the combination.

#include "Platform/hotkey/linux/X11GlobalHotKey.h"

#include "Platform/keyboard/Keyboard.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// These tests drive a real hot key grab on the test desktop. Each one registers a combination,
// lets xdotool press keys, and pumps events until the handler has counted the press or a fixed
// wait has passed. The tests share no state, but each first asserts that it runs on the test
// desktop, because the synthetic presses go to whatever desktop is there.
constexpr quint16 kKeyK = 40;

TEST(X11GlobalHotKeyDesktop, APressOfTheGrabbedCombinationReachesTheHandlerWithLockKeysToo)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    platform::X11GlobalHotKey hotKey;
    int presses = 0;
    ASSERT_EQ(
        hotKey.registerHotKey(kKeyK, platform::KeyFlagCommand | platform::KeyFlagOption, [&] { ++presses; }),
        platform::GlobalHotKey::Result::Registered);

    // The Command and Option flags registered above answer to ctrl and alt here.
    ASSERT_TRUE(kestest::xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return presses == 1; }));

    // Other modifiers make another combination.
    ASSERT_TRUE(kestest::xdotool({"key", "ctrl+k"}));
    // A press that must not arrive gives nothing to wait for, so the test pumps for a fixed time
    // and then checks that the count stayed the same.
    kestest::pumpFor(200);
    EXPECT_EQ(presses, 1);

    // With Num Lock on the same keys still summon.
    ASSERT_TRUE(kestest::xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(kestest::xdotool({"key", "ctrl+alt+k"}));
    const bool withNumLock = kestest::pumpUntil([&] { return presses == 2; });
    // Num Lock is a toggle, so it is pressed again before the result is checked. The lock is then
    // off for the rest of the test whether or not the press arrived.
    kestest::xdotool({"key", "Num_Lock"});
    EXPECT_TRUE(withNumLock);

    hotKey.unregisterHotKey();
    ASSERT_TRUE(kestest::xdotool({"key", "ctrl+alt+k"}));
    kestest::pumpFor(200);
    EXPECT_EQ(presses, 2);
}

TEST(X11GlobalHotKeyDesktop, ACombinationAnotherClientHoldsIsReportedAndGivenUpWhole)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    platform::X11GlobalHotKey other;
    ASSERT_EQ(other.registerHotKey(kKeyK, platform::KeyFlagControl | platform::KeyFlagShift, [] {}),
              platform::GlobalHotKey::Result::Registered);

    platform::X11GlobalHotKey ours;
    int presses = 0;
    EXPECT_EQ(
        ours.registerHotKey(kKeyK, platform::KeyFlagControl | platform::KeyFlagShift, [&] { ++presses; }),
        platform::GlobalHotKey::Result::TakenByOtherClient);

    // Once the other client lets go, the combination is ours.
    other.unregisterHotKey();
    // The refused attempt must leave nothing behind in the same object, or this second
    // registration could not succeed.
    ASSERT_EQ(
        ours.registerHotKey(kKeyK, platform::KeyFlagControl | platform::KeyFlagShift, [&] { ++presses; }),
        platform::GlobalHotKey::Result::Registered);
    // The Control flag answers to the super key, not to ctrl.
    ASSERT_TRUE(kestest::xdotool({"key", "super+shift+k"}));
    EXPECT_TRUE(kestest::pumpUntil([&] { return presses == 1; }));
}

TEST(X11GlobalHotKeyDesktop, ACombinationWithoutModifiersIsRefused)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    platform::X11GlobalHotKey hotKey;
    EXPECT_EQ(hotKey.registerHotKey(kKeyK, 0, [] {}), platform::GlobalHotKey::Result::NoSuchKey);
}

} // namespace
