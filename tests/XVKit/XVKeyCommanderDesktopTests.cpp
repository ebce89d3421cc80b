// Key presses through the X server: the shipped key combinations copy in a real application, typed
// characters arrive in it, and the modifier keys held are read back in the program's flags.

#include "XVKit/XVConfig.h"
#include "XVKit/XVKeyCombo.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVKeyConverter.h"

#include "Platform/keyboard/Keyboard.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class KeyDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        platform::Keyboard::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        XVKeyConverter::refresh();
    }
};

TEST_F(KeyDesktopTest, TheShippedCopyCombinationCopiesTheSelection)
{
    ASSERT_TRUE(kestest::xclipWrite("before the copy"));
    kestest::TestApp::Options options;
    options.text = QStringLiteral("copied by keys");
    options.selectAll = true;
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());

    XVKeyCommander &commander = XVKeyCommander::sharedInstance();
    commander.setKeyCombosWithDictionary(
        XVConfigUtils::dictionaryWithConfigName(QStringLiteral("KeyCombos")));
    ASSERT_TRUE(commander.keyComboForCommand(XVCommandCopy));
    EXPECT_EQ(commander.keyComboForCommand(XVCommandCopy)->resolvedKeyCode(), 8); // "C" on the US layout
    commander.prepareCommand(XVCommandCopy);
    commander.performCommand(XVCommandCopy);
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == QByteArray("copied by keys"); }))
        << kestest::xclipRead().toStdString();
    // Every modifier pressed was released again, as other clients see it (Qt asks on its own connection).
    EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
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
    // The layout did not change, so neither did the converter.
    const XVKeyConverterPtr converter = XVKeyConverter::currentKeyConverter();
    XVKeyConverter::refresh();
    EXPECT_EQ(XVKeyConverter::currentKeyConverter(), converter);
}

TEST_F(KeyDesktopTest, ALayoutChangeIsFollowedAtTheNextRefresh)
{
    ASSERT_TRUE(kestest::xclipWrite("before the copy"));
    kestest::TestApp::Options options;
    options.text = QStringLiteral("copied on dvorak");
    options.selectAll = true;
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());

    int status = -1;
    kestest::runTool(QStringLiteral("setxkbmap"),
                     {QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}, &status);
    ASSERT_EQ(status, 0);
    XVKeyConverter::refresh();
    const XVKeyConverterPtr dvorak = XVKeyConverter::currentKeyConverter();
    ASSERT_TRUE(dvorak);
    EXPECT_EQ(dvorak->inputSourceId(), QStringLiteral("xkb:us(dvorak)"));
    const XVKeyCombo copy(QStringLiteral("C"), std::nullopt, platform::KeyFlagCommand);
    EXPECT_EQ(copy.resolvedKeyCode(), 34); // the key that types c on Dvorak
    copy.press();
    const bool copied =
        kestest::pumpUntil([] { return kestest::xclipRead() == QByteArray("copied on dvorak"); });

    kestest::runTool(QStringLiteral("setxkbmap"), {QStringLiteral("us")}, &status);
    XVKeyConverter::refresh();
    EXPECT_TRUE(copied) << kestest::xclipRead().toStdString();
    EXPECT_EQ(XVKeyConverter::currentKeyConverter()->inputSourceId(), QStringLiteral("xkb:us"));
}

TEST_F(KeyDesktopTest, HeldKeysReadAsTheProgramsModifiers)
{
    const std::shared_ptr<platform::Keyboard> keyboard = platform::Keyboard::shared();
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
        EXPECT_TRUE(kestest::pumpUntil([&] { return keyboard->currentModifierFlags() == c.flags; }))
            << keyboard->currentModifierFlags();
        ASSERT_TRUE(kestest::xdotool({QStringLiteral("keyup"), QString::fromLatin1(c.key)}));
        EXPECT_TRUE(kestest::pumpUntil([&] { return keyboard->currentModifierFlags() == 0; }));
    }
}

} // namespace
