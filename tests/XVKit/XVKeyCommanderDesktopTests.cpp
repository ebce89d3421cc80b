// Key presses through the X server: the shipped key combinations copy in a real application, typed
// characters arrive in it, and the modifier keys held are read back in the program's flags.

#include "XVKit/XVConfig.h"
#include "XVKit/XVKeyCombo.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVKeyConverter.h"

#include "Platform/keyboard/Keyboard.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class KeyDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no key is pressed when
        // the program runs outside the test desktop.
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        platform::Keyboard::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        XVKeyConverter::refresh();
    }
};

TEST_F(KeyDesktopTest, TheShippedCopyCombinationCopiesTheSelection)
{
    // Seeding the clipboard with other text keeps a leftover "copied by keys" from an earlier run
    // from satisfying the poll below.
    ASSERT_TRUE(kestest::xclipWrite("before the copy"));
    kestest::TestApp::Options options;
    options.text = QStringLiteral("copied by keys");
    options.selectAll = true;
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());

    XVKeyCommander &commander = XVKeyCommander::sharedInstance();
    commander.setKeyCombosWithDictionary(XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));
    ASSERT_TRUE(commander.keyComboForCommand(XVCommandCopy));
    EXPECT_EQ(commander.keyComboForCommand(XVCommandCopy)->resolvedKeyCode(), 8); // "C" on the US layout
    commander.prepareCommand(XVCommandCopy);
    commander.performCommand(XVCommandCopy);
    // The clipboard need not hold the copy as soon as performCommand returns, so it is read again
    // until it matches or the wait gives up.
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == QByteArray("copied by keys"); }))
        << kestest::xclipRead().toStdString();
    // Every modifier pressed was released again.
    EXPECT_EQ(platform::Keyboard::shared()->currentModifierFlags(), 0u);
}

TEST_F(KeyDesktopTest, TypedCharactersReachTheFocusedTextEdit)
{
    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    std::make_shared<XVKeyCombo>(QStringLiteral("H"), std::nullopt, platform::KeyFlagShift)->press();
    std::make_shared<XVKeyCombo>(QStringLiteral("I"), std::nullopt, 0)->press();
    std::make_shared<XVKeyCombo>(std::nullopt, 49, 0)->press(); // space, by key code
    std::make_shared<XVKeyCombo>(QStringLiteral("1"), std::nullopt, 0)->pressAtTap(platform::KeyTapHid);
    EXPECT_FALSE(app.waitForLine(QStringLiteral("text Hi 1")).isEmpty()) << app.lastText().toStdString();
}

TEST_F(KeyDesktopTest, HeldKeysReadAsTheProgramsModifiers)
{
    const std::shared_ptr<platform::Keyboard> keyboard = platform::Keyboard::shared();
    // The mapping crosses names: Ctrl reads as the Command flag, while Super reads as the Control
    // flag.
    const struct {
        const char *key;
        quint64 flags;
    } cases[] = {
        {"ctrl", platform::KeyFlagCommand},
        {"alt", platform::KeyFlagOption},
        {"super", platform::KeyFlagControl},
        {"shift", platform::KeyFlagShift},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(kestest::xdotool({QStringLiteral("keydown"), QString::fromLatin1(c.key)}));
        // A failed EXPECT does not end the test, so the keyup below still runs and the key is not
        // left held for the next case. The flags are compared for equality, so a second modifier
        // still down would fail too.
        EXPECT_TRUE(kestest::pumpUntil([&] { return keyboard->currentModifierFlags() == c.flags; }))
            << keyboard->currentModifierFlags();
        ASSERT_TRUE(kestest::xdotool({QStringLiteral("keyup"), QString::fromLatin1(c.key)}));
        EXPECT_TRUE(kestest::pumpUntil([&] { return keyboard->currentModifierFlags() == 0; }));
    }
}

} // namespace
