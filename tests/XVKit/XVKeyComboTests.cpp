#include "XVKit/XVKeyCombo.h"

#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVKeyConverter.h"
#include "XVKit/XVKeyPosting.h"
#include "XVKit/XVPostedKeyRegistry.h"

#include "Platform/keyboard/fake/FakeKeyboard.h"
#include "Platform/keyboard/fake/FakeKeyboardLayout.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyFlagCommand;
using platform::KeyFlagControl;
using platform::KeyFlagOption;
using platform::KeyFlagShift;

const QString kPause = QStringLiteral("pause 25ms");

std::shared_ptr<XVKeyCombo> combo(std::optional<QString> keyChar, std::optional<qint64> keyCode,
                                  std::optional<quint64> modifiers)
{
    return std::make_shared<XVKeyCombo>(std::move(keyChar), keyCode, modifiers);
}

// Presses go to a fake keyboard with the QWERTY layout current, so every test reads the posted sequence.
class XVKeyPressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_keyboard->setCurrentLayout(platform::FakeKeyboardLayout::qwerty());
        m_keyboard->setQwertyLayout(platform::FakeKeyboardLayout::qwerty());
        platform::Keyboard::setShared(m_keyboard);
        XVKeyConverter::resetForTesting();
        XVKeyConverter::refresh();
        XVPostedKeyRegistry::shared().clear();
    }
    void TearDown() override
    {
        platform::Keyboard::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        XVPostedKeyRegistry::shared().clear();
    }

    std::shared_ptr<platform::FakeKeyboard> m_keyboard = std::make_shared<platform::FakeKeyboard>();
};

TEST(XVKeyComboTests, MenuModifiersBecomeFlags)
{
    const struct {
        int menu;
        quint64 flags;
    } cases[] = {
        {0, KeyFlagCommand},
        {1, KeyFlagCommand | KeyFlagShift},
        {2, KeyFlagCommand | KeyFlagOption},
        {4, KeyFlagCommand | KeyFlagControl},
        {8, 0},
        {9, KeyFlagShift},
        {15, KeyFlagShift | KeyFlagOption | KeyFlagControl},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        const XVKeyComboPtr made = XVKeyCombo::withMenuModifiers(QStringLiteral("C"), 8, c.menu);
        ASSERT_TRUE(made->modifiers());
        EXPECT_EQ(*made->modifiers(), c.flags);
    }
}

TEST(XVKeyComboTests, EqualityNeedsOneEqualKeyAndEqualModifiers)
{
    const QString c = QStringLiteral("C");
    const QString v = QStringLiteral("V");
    const struct {
        const char *name;
        XVKeyComboPtr a, b;
        bool equal;
    } cases[] = {
        {"same char, different codes", combo(c, 8, KeyFlagCommand), combo(c, 9, KeyFlagCommand), true},
        {"different chars, same codes", combo(c, 8, KeyFlagCommand), combo(v, 8, KeyFlagCommand), true},
        {"different chars and codes", combo(c, 8, KeyFlagCommand), combo(v, 9, KeyFlagCommand), false},
        {"char against code only", combo(c, std::nullopt, KeyFlagCommand),
         combo(std::nullopt, 8, KeyFlagCommand), false},
        {"no chars, no codes", combo(std::nullopt, std::nullopt, KeyFlagCommand),
         combo(std::nullopt, std::nullopt, KeyFlagCommand), false},
        {"different modifiers", combo(c, 8, KeyFlagCommand), combo(c, 8, KeyFlagShift), false},
        {"no modifiers on both", combo(c, 8, std::nullopt), combo(c, 8, std::nullopt), false},
        {"zero modifiers on both", combo(c, 8, 0), combo(c, 8, 0), true},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.a->isEqual(*t.b), t.equal);
        EXPECT_EQ(t.b->isEqual(*t.a), t.equal);
    }
}

TEST(XVKeyComboTests, PlistFormAndDescription)
{
    const XVKeyComboPtr full =
        XVKeyCombo::withPlistRepresentation({{QStringLiteral("keyChar"), QStringLiteral("C")},
                                             {QStringLiteral("keyCode"), 8},
                                             {QStringLiteral("modifiers"), 1048576}});
    EXPECT_EQ(full->keyChar(), QStringLiteral("C"));
    EXPECT_EQ(full->keyCode(), 8);
    EXPECT_EQ(full->modifiers(), KeyFlagCommand);
    EXPECT_EQ(full->description(), QStringLiteral("keyChar C, keyCode 8, modifiers 1048576"));

    const XVKeyComboPtr empty = XVKeyCombo::withPlistRepresentation({});
    EXPECT_FALSE(empty->keyChar() || empty->keyCode() || empty->modifiers());
    EXPECT_EQ(empty->description(), QStringLiteral("keyChar (null), keyCode (null), modifiers (null)"));

    // Values of the wrong kind count as absent instead of reaching the press as garbage.
    const XVKeyComboPtr wrong =
        XVKeyCombo::withPlistRepresentation({{QStringLiteral("keyChar"), 5},
                                             {QStringLiteral("keyCode"), QStringLiteral("8")},
                                             {QStringLiteral("modifiers"), QVariantList{}}});
    EXPECT_FALSE(wrong->keyChar() || wrong->keyCode() || wrong->modifiers());
}

TEST_F(XVKeyPressTest, ShiftCommandWithNothingHeldPressesModifiersAroundTheKey)
{
    combo(QStringLiteral("Z"), std::nullopt, KeyFlagShift | KeyFlagCommand)->press();
    EXPECT_EQ(m_keyboard->transcript(true),
              (QStringList{"55 down tap 1", "56 down tap 1", kPause, "6 down 0x120000 tap 1", kPause,
                           "6 up tap 1", kPause, "55 up tap 1", "56 up tap 1"}));
}

TEST_F(XVKeyPressTest, HeldModifiersAreNotPressedAgain)
{
    m_keyboard->setModifierFlags(KeyFlagCommand);
    combo(QStringLiteral("V"), std::nullopt, KeyFlagCommand)->press();
    EXPECT_EQ(m_keyboard->transcript(), (QStringList{kPause, "9 down 0x100000", kPause, "9 up", kPause}));

    // All four, in the order Command, Option, Control, Shift, whatever order the flags come in.
    m_keyboard->clear();
    m_keyboard->setModifierFlags(0);
    combo(std::nullopt, 36, KeyFlagShift | KeyFlagControl | KeyFlagOption | KeyFlagCommand)->press();
    EXPECT_EQ(m_keyboard->transcript(),
              (QStringList{"55 down", "58 down", "59 down", "56 down", kPause, "36 down 0x1e0000", kPause,
                           "36 up", kPause, "55 up", "58 up", "59 up", "56 up"}));
}

TEST_F(XVKeyPressTest, CombinationsThatPressNothing)
{
    const struct {
        const char *name;
        XVKeyComboPtr combo;
    } cases[] = {
        {"lower-case character", combo(QStringLiteral("c"), std::nullopt, KeyFlagCommand)},
        {"character no key types", combo(QStringLiteral("\u00e9"), std::nullopt, KeyFlagCommand)},
        {"key code 200", combo(std::nullopt, 200, KeyFlagCommand)},
        {"key code 128", combo(std::nullopt, 128, KeyFlagCommand)},
        {"key code that would wrap to c", combo(std::nullopt, 65536 + 8, KeyFlagCommand)},
        {"negative key code", combo(std::nullopt, -1, KeyFlagCommand)},
        {"no modifiers", combo(std::nullopt, 36, std::nullopt)},
        {"nothing at all", XVKeyCombo::withPlistRepresentation({})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.combo->press();
        EXPECT_TRUE(m_keyboard->transcript().isEmpty());
    }
}

TEST_F(XVKeyPressTest, CharactersFollowTheCurrentLayout)
{
    // Plain Dvorak types C with the key at code 34, with or without Command.
    m_keyboard->setCurrentLayout(
        platform::FakeKeyboardLayout::dvorak(QStringLiteral("xkb:us(dvorak)"), false));
    XVKeyConverter::refresh();
    EXPECT_EQ(combo(QStringLiteral("C"), std::nullopt, KeyFlagCommand)->resolvedKeyCode(), 34);

    // A layout that types QWERTY under Command takes the QWERTY key with Command, its own key without.
    m_keyboard->setCurrentLayout(
        platform::FakeKeyboardLayout::dvorak(QStringLiteral("dvorak-qwerty-command"), true));
    XVKeyConverter::refresh();
    EXPECT_EQ(combo(QStringLiteral("C"), std::nullopt, KeyFlagCommand)->resolvedKeyCode(), 8);
    EXPECT_EQ(combo(QStringLiteral("C"), std::nullopt, 0)->resolvedKeyCode(), 34);
    combo(QStringLiteral("C"), std::nullopt, KeyFlagCommand)->press();
    EXPECT_TRUE(m_keyboard->transcript().contains(QStringLiteral("8 down 0x100000")));
}

TEST_F(XVKeyPressTest, ProcessTargetsAndTaps)
{
    const XVKeyComboPtr enter = combo(std::nullopt, 36, 0);
    enter->pressToPid(4242);
    enter->pressAtTap(platform::KeyTapHid);
    enter->pressToPid(0);
    EXPECT_EQ(
        m_keyboard->transcript(true),
        (QStringList{kPause, "36 down pid 4242", kPause, "36 up pid 4242", kPause, kPause, "36 down tap 0",
                     kPause, "36 up tap 0", kPause, kPause, "36 down tap 1", kPause, "36 up tap 1", kPause}));
}

TEST_F(XVKeyPressTest, PostedEventsAreRecognisedOnceAndOthersNot)
{
    combo(QStringLiteral("C"), std::nullopt, KeyFlagCommand)->press();
    for (const platform::FakeKeyboard::Entry &entry : m_keyboard->entries()) {
        if (entry.kind == platform::FakeKeyboard::Entry::Kind::Event) {
            EXPECT_TRUE(XVEventIsFromSelf(entry.event)) << entry.event.keyCode;
        }
    }
    // Each posted event is claimed once: the user's next Ctrl+C is theirs.
    EXPECT_FALSE(XVEventIsFromSelf({8, true, 0}));
    EXPECT_FALSE(XVEventIsFromSelf({55, true, 0}));
    EXPECT_FALSE(XVEventIsFromSelf({0, true, 0}));
}

TEST(XVPostedKeyRegistryTests, RecordsExpireAfterTheWindow)
{
    auto now = std::chrono::steady_clock::time_point{};
    XVPostedKeyRegistry registry([&now] { return now; });
    registry.recordPosted({8, true, 0});
    registry.recordPosted({8, false, 0});
    EXPECT_TRUE(registry.claim({8, false, 0}));
    EXPECT_FALSE(registry.claim({8, false, 0}));
    now += XVPostedKeyRegistry::MatchWindow + std::chrono::milliseconds(1);
    EXPECT_FALSE(registry.claim({8, true, 0}));
}

TEST_F(XVKeyPressTest, ConverterTables)
{
    const XVKeyConverterPtr converter = XVKeyConverter::currentKeyConverter();
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->charForKeyCode(8), QStringLiteral("C"));
    EXPECT_EQ(converter->keyCodeForChar(QStringLiteral("C"), false), 8);
    EXPECT_FALSE(converter->keyCodeForChar(QStringLiteral("c"), false));
    EXPECT_EQ(converter->inputSourceId(), QStringLiteral("xkb:us"));

    // A character two keys type maps to the higher code; results longer than one unit do not count.
    auto layout =
        std::make_shared<platform::FakeKeyboardLayout>(QStringLiteral("Test"), QStringLiteral("test"),
                                                       QMap<quint16, QString>{{18, QStringLiteral("1")},
                                                                              {83, QStringLiteral("1")},
                                                                              {4, QStringLiteral("ab")},
                                                                              {5, QStringLiteral("\u00df")}});
    const XVKeyConverterPtr test = XVKeyConverter::withInputSource(layout);
    ASSERT_TRUE(test);
    EXPECT_EQ(test->charToKeyCode().value(QStringLiteral("1")), 83);
    EXPECT_TRUE(test->charForKeyCode(4).isNull());
    EXPECT_EQ(test->charToKeyCode().size(), 2); // "1" and the upper case of sharp s
}

TEST_F(XVKeyPressTest, RefreshKeepsTheConverterWhileTheLayoutStaysAndLogsFailures)
{
    const XVKeyConverterPtr first = XVKeyConverter::currentKeyConverter();
    XVKeyConverter::refresh();
    EXPECT_EQ(XVKeyConverter::currentKeyConverter(), first);
    m_keyboard->setCurrentLayout(platform::FakeKeyboardLayout::qwerty());
    XVKeyConverter::refresh();
    EXPECT_NE(XVKeyConverter::currentKeyConverter(), first);

    platform::ScopedRecordingSystemLog log;
    EXPECT_FALSE(XVKeyConverter::withInputSource(nullptr));
    EXPECT_FALSE(XVKeyConverter::withInputSource(std::make_shared<platform::FakeKeyboardLayout>(
        QStringLiteral("Broken"), QStringLiteral("broken"), QMap<quint16, QString>{}, false, false)));
    XVKeyConverter::resetForTesting();
    m_keyboard->setCurrentLayout(nullptr);
    EXPECT_FALSE(XVKeyConverter::currentKeyConverter());
    const QString lines = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("No keyboard input source.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("No keyboard layout data. Name: Broken")));
    EXPECT_TRUE(lines.contains(QStringLiteral("XVKeyConverter used before any refresh")));
}

// The QWERTY table with some keys typing other characters, as a national layout has them.
platform::KeyboardLayoutPtr layoutWith(const QString &id, const QMap<quint16, QString> &changes)
{
    const auto qwerty = platform::FakeKeyboardLayout::qwerty();
    QMap<quint16, QString> characters;
    for (quint16 code = 0; code < platform::KeyCodeLimit; ++code) {
        const QString character = qwerty->characterForKeyCode(code);
        if (!character.isEmpty())
            characters.insert(code, character);
    }
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        characters.insert(it.key(), it.value());
    return std::make_shared<platform::FakeKeyboardLayout>(id, id, characters);
}

TEST_F(XVKeyPressTest, ACharacterIsTheKeyTheUsersKeyboardPressesForIt)
{
    // The letter keys of a Cyrillic layout (a = 0, s = 1, ..., c = 8, v = 9, q = 12, w = 13, y = 16).
    QMap<quint16, QString> cyrillic;
    const char16_t letters[] = u"фывапролдж";
    for (quint16 code = 0; code < 10; ++code)
        cyrillic.insert(code, QString(QChar(letters[code])));
    cyrillic.insert(12, QStringLiteral("й"));
    cyrillic.insert(16, QStringLiteral("н"));
    const platform::KeyboardLayoutPtr ru = layoutWith(QStringLiteral("xkb:ru"), cyrillic);
    const platform::KeyboardLayoutPtr us = platform::FakeKeyboardLayout::qwerty();
    const platform::KeyboardLayoutPtr de =
        layoutWith(QStringLiteral("xkb:de"), {{16, QStringLiteral("z")}, {6, QStringLiteral("y")}});
    const platform::KeyboardLayoutPtr fr =
        layoutWith(QStringLiteral("xkb:fr"), {{0, QStringLiteral("q")}, {12, QStringLiteral("a")}});
    const struct {
        const char *name;
        QList<platform::KeyboardLayoutPtr> layouts; // the active one first
        QString character;
        quint16 keyCode;
    } cases[] = {
        {"a lone Cyrillic layout: the US position", {ru}, QStringLiteral("C"), 8},
        {"a lone Cyrillic layout, X", {ru}, QStringLiteral("X"), 7},
        {"Cyrillic active over US: the US layout's key", {ru, us}, QStringLiteral("V"), 9},
        {"German: Z where the US Y is", {de}, QStringLiteral("Z"), 16},
        {"German: Y where the US Z is", {de}, QStringLiteral("Y"), 6},
        {"German: A in its place", {de}, QStringLiteral("A"), 0},
        {"French: A where the US Q is", {fr}, QStringLiteral("A"), 12},
        {"German active over US: the active layout first", {de, us}, QStringLiteral("Z"), 16},
        {"US active over German", {us, de}, QStringLiteral("Z"), 6},
        {"Cyrillic active over French: the French key", {ru, fr}, QStringLiteral("A"), 12},
        {"the active layout's own character", {ru, us}, QStringLiteral("Й"), 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_keyboard->setCurrentLayouts(c.layouts);
        XVKeyConverter::refresh();
        ASSERT_TRUE(XVKeyConverter::currentKeyConverter());
        EXPECT_EQ(XVKeyConverter::currentKeyConverter()->inputSourceId(), c.layouts[0]->inputSourceId());
        EXPECT_EQ(combo(c.character, std::nullopt, KeyFlagCommand)->resolvedKeyCode(), c.keyCode);
    }
    // A character no layout types still presses nothing.
    EXPECT_EQ(combo(QStringLiteral("Ё"), std::nullopt, KeyFlagCommand)->resolvedKeyCode(), 128);
}

TEST_F(XVKeyPressTest, TheConverterFollowsLayoutChangesWithoutARefresh)
{
    const platform::KeyboardLayoutPtr us = platform::FakeKeyboardLayout::qwerty();
    const platform::KeyboardLayoutPtr de =
        layoutWith(QStringLiteral("xkb:de"), {{16, QStringLiteral("z")}, {6, QStringLiteral("y")}});
    m_keyboard->setCurrentLayouts({us, de});
    XVKeyConverter::followLayoutChanges();
    const XVKeyComboPtr undo = combo(QStringLiteral("Z"), std::nullopt, KeyFlagCommand);
    EXPECT_EQ(undo->resolvedKeyCode(), 6);

    // The user switched to the second group: the next press is German without anyone refreshing.
    m_keyboard->setCurrentLayouts({de, us});
    m_keyboard->notifyLayoutChange();
    EXPECT_EQ(undo->resolvedKeyCode(), 16);
    m_keyboard->setLayoutChangeHandler(nullptr);
}

TEST_F(XVKeyPressTest, KeyCommanderPressesTheConfiguredCombinations)
{
    XVKeyCommander commander;
    commander.setKeyCombosWithDictionary(
        {{XVCommandCut, QVariantMap{{QStringLiteral("keyChar"), QStringLiteral("X")},
                                    {QStringLiteral("modifiers"), 1048576}}},
         {XVCommandCopy, QVariantMap{{QStringLiteral("keyChar"), QStringLiteral("C")},
                                     {QStringLiteral("modifiers"), 1048576}}}});
    ASSERT_TRUE(commander.keyComboForCommand(XVCommandPaste)); // missing: a combination that presses nothing
    commander.performCommand(XVCommandPaste);
    commander.performCommand(QStringLiteral("undo"));
    EXPECT_TRUE(m_keyboard->transcript().isEmpty());

    commander.performCommand(XVCommandCopy);
    EXPECT_EQ(m_keyboard->transcript(),
              (QStringList{"55 down", kPause, "8 down 0x100000", kPause, "8 up", kPause, "55 up"}));

    const int queries = m_keyboard->layoutQueries();
    commander.prepareCommand(XVCommandCopy);
    EXPECT_EQ(m_keyboard->layoutQueries(), queries + 1);

    commander.setDefaultKeyCombos();
    EXPECT_TRUE(commander.keyComboForCommand(XVCommandPaste)
                    ->isEqual(*combo(QStringLiteral("V"), 9, KeyFlagCommand)));
    commander.setKeyCombo(nullptr, XVCommandPaste);
    EXPECT_TRUE(commander.keyComboForCommand(XVCommandPaste));
}

} // namespace
