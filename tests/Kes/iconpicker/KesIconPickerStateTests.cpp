// The picker's state: specifiers parsed through the icons' own standardisation, components checked
// before they are taken, text payloads counted by user-perceived characters, and the composed text.

#include "Kes/iconpicker/KesIconPickerState.h"
#include "Kes/popup/IconTestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesIconPickerStateTest : public icontest::IconFixture {};

TEST_F(KesIconPickerStateTest, BlankSpecifiersGiveTheDefaults)
{
    // Blank comes in three forms: no value, an empty string, and white space alone, which is
    // trimmed away.
    for (const std::optional<QString> &specifier :
         {std::optional<QString>(), std::optional<QString>(s("")), std::optional<QString>(s("  \n"))}) {
        SCOPED_TRACE(specifier.value_or(s("<none>")).toStdString());
        const KesIconPickerStatePtr state = KesIconPickerState::stateWithSpecifier(specifier);
        EXPECT_EQ(state->source, 0);
        EXPECT_EQ(state->scale, 100);
        EXPECT_TRUE(state->iconifyPayload.isEmpty());
        EXPECT_TRUE(state->customSpecifier.isEmpty());
        EXPECT_FALSE(state->hasNonDefaultModifiers());
        // Without a payload there is no specifier at all, rather than a bare prefix or an empty
        // string.
        EXPECT_EQ(state->composedSpecifier(), std::nullopt);
    }
}

// Each row: the given text, the source it ends in, the payload of that source, and the composition.
struct ParseCase {
    const char *specifier;
    // 0 is an icon from an icon set, 1 is text and 2 is custom.
    qint64 source;
    const char *payload;
    const char *composed;
};

TEST_F(KesIconPickerStateTest, ParsesAndComposesSpecifiers)
{
    const ParseCase cases[] = {
        {"iconify:mdi:home", 0, "mdi:home", "iconify:mdi:home"},
        {"  iconify:mdi:home \n", 0, "mdi:home", "iconify:mdi:home"},
        {"circle filled rotate=90 iconify:mdi:home", 0, "mdi:home",
         "circle filled rotate=90 iconify:mdi:home"},
        // Words come out in the fixed order, with hyphens and a minus sign.
        {"rotate=45 move-x=-5 flip-y square iconify:mdi:home", 0, "mdi:home",
         "square flip-y move-x=-5 rotate=45 iconify:mdi:home"},
        {"scale=100 iconify:mdi:home", 0, "mdi:home", "iconify:mdi:home"},
        {"scale=80 strike text:abc", 1, "abc", "strike scale=80 text:abc"},
        {"monospaced text:A", 1, "A", "monospaced text:A"},
        // Monospaced is kept for an icon-set icon but written only for text.
        {"monospaced iconify:mdi:home", 0, "mdi:home", "iconify:mdi:home"},
        // Four characters, another prefix, or text the standardisation refuses: custom, as given.
        {"text:abcd", 2, "text:abcd", "text:abcd"},
        {"symbol:star", 2, "symbol:star", "symbol:star"},
        {"circle symbol:star", 2, "circle symbol:star", "circle symbol:star"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.specifier);
        const KesIconPickerStatePtr state = KesIconPickerState::stateWithSpecifier(s(c.specifier));
        EXPECT_EQ(state->source, c.source);
        // The trimmed input is kept here for every source, even where it was parsed into a payload
        // and modifiers.
        EXPECT_EQ(state->customSpecifier, s(c.specifier).trimmed());
        // Only the payload of the active source is compared, since the others play no part in the
        // composition.
        const QString payload = c.source == 0   ? state->iconifyPayload
                                : c.source == 1 ? state->textPayload
                                                : state->customSpecifier;
        EXPECT_EQ(payload, s(c.payload));
        // The composition is built anew and need not equal the input: "scale=100" is the default
        // and is left out, and "scale=80 strike" comes back as "strike scale=80". A custom text
        // comes back as given, apart from the trimming.
        EXPECT_EQ(state->composedSpecifier(), std::optional<QString>(s(c.composed)));
    }
}

TEST_F(KesIconPickerStateTest, CountsUserPerceivedCharacters)
{
    const struct {
        const char *text;
        // Counts what a reader sees as one character, not code units. The family is 11 UTF-16
        // units and counts as 1; four regional indicators pair up into 2 flags; three clefs take 6
        // units and count as 3. A payload is valid from 1 to 3.
        qsizetype count;
        bool valid;
    } cases[] = {
        {"", 0, false},
        {"abc", 3, true},
        {"abcd", 4, false},
        // A family of four joined by zero-width joiners, a flag, and a letter with a combining accent.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1, true},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2, true},
        {"e\u0301e\u0301e\u0301", 3, true},
        {"e\u0301e\u0301e\u0301e", 4, false},
        {"\U0001D11E\U0001D11E\U0001D11E", 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KesIconPickerState::composedCharacterCount(s(c.text)), c.count);
        EXPECT_EQ(KesIconPickerState::isValidTextPayload(s(c.text)), c.valid);
    }
    const QString family = s("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // Hands over the components directly, so this checks the counting apart from the parser: a
    // length in code units would refuse the family and make the state custom.
    const KesIconPickerStatePtr state = KesIconPickerState::stateWithParsedComponents(
        QVariantMap{{s("prefix"), s("text")}, {s("payload"), family}, {s("modifiers"), QVariantMap()}},
        s("text:") + family);
    EXPECT_EQ(state->source, 1);
    EXPECT_EQ(state->textPayload, family);
}

TEST_F(KesIconPickerStateTest, RefusedModifiersLeaveACustomStateWithDefaults)
{
    // One refused entry is enough in each row: an unknown key, an unknown shape, and a key spelled
    // with a hyphen, where the components use a space as in "move y" below.
    const QVariantMap refused[] = {
        {{s("shape"), s("circle")}, {s("sparkle"), true}},
        {{s("shape"), s("triangle")}, {s("rotate"), 90}},
        {{s("flip-x"), true}},
    };
    for (const QVariantMap &modifiers : refused) {
        const KesIconPickerStatePtr state = KesIconPickerState::stateWithParsedComponents(
            QVariantMap{
                {s("prefix"), s("iconify")}, {s("payload"), s("mdi:home")}, {s("modifiers"), modifiers}},
            s(" given "));
        EXPECT_EQ(state->source, 2);
        EXPECT_EQ(state->customSpecifier, s("given"));
        EXPECT_TRUE(state->iconifyPayload.isEmpty());
        EXPECT_FALSE(state->hasNonDefaultModifiers());
        // Nothing is half applied. The circle of the first row and the rotation of the second are
        // valid in themselves, yet neither may remain in the state.
        EXPECT_TRUE(state->shape.isEmpty());
        EXPECT_EQ(state->rotate, 0);
    }
    // Components of the wrong shape leave it custom too.
    EXPECT_EQ(KesIconPickerState::stateWithParsedComponents(QVariantMap{{s("prefix"), 3}}, s("x"))->source,
              2);
    // No components and no text give the default state. Unusable components with some text, as in
    // the case before, keep that text as custom.
    EXPECT_EQ(KesIconPickerState::stateWithParsedComponents(QVariant(), s(""))->source, 0);
}

TEST_F(KesIconPickerStateTest, FilledNeedsAShapeAndCustomTextIgnoresModifiers)
{
    KesIconPickerState state;
    // The call succeeds although "filled" has no shape to act on: the flag is dropped, not
    // refused, and the modifier beside it is still applied. Modifiers that are not named keep
    // their defaults.
    ASSERT_TRUE(KesIconPickerState::applyModifiers({{s("filled"), true}, {s("move y"), -7}}, state));
    EXPECT_FALSE(state.filled);
    EXPECT_EQ(state.moveY, -7);
    EXPECT_EQ(state.scale, 100);

    // Setting the field directly goes round that rule, so the composition has to leave the word
    // out by itself. The flag still counts as a modifier that is not default, but not as a
    // transform.
    KesIconPickerState loose;
    loose.filled = true;
    loose.iconifyPayload = s("mdi:home");
    EXPECT_EQ(loose.composedSpecifier(), std::optional<QString>(s("iconify:mdi:home")));
    EXPECT_TRUE(loose.hasNonDefaultModifiers());
    EXPECT_FALSE(loose.hasNonDefaultTransforms());

    KesIconPickerState custom;
    custom.source = 2;
    custom.customSpecifier = s("  symbol:star \n");
    custom.shape = s("circle");
    custom.rotate = 90;
    // A custom text already carries its own words, so the shape and rotation set here must not be
    // put in front of it.
    EXPECT_EQ(custom.composedSpecifier(), std::optional<QString>(s("symbol:star")));
    // A source outside 0 to 2 composes to nothing, even with a custom text present.
    custom.source = 7;
    EXPECT_EQ(custom.composedSpecifier(), std::nullopt);
}

TEST_F(KesIconPickerStateTest, CopiesTheTenModifiersOnly)
{
    KesIconPickerState from;
    from.source = 1;
    from.textPayload = s("A");
    from.shape = s("square");
    // All ten modifiers get a value other than their default, so one that was not copied would
    // keep a default that differs.
    from.filled = from.strike = from.monospaced = from.flipX = from.flipY = true;
    from.moveX = 3;
    from.moveY = -4;
    from.scale = 50;
    from.rotate = 180;
    KesIconPickerState to;
    // The target has its own payload, and the copy must leave it, the source and the text payload
    // alone.
    to.iconifyPayload = s("mdi:home");
    to.copyModifiersFromState(from);
    EXPECT_EQ(to.source, 0);
    EXPECT_TRUE(to.textPayload.isEmpty());
    // The composed text shows nine of the modifiers in their fixed order. Monospaced is absent
    // because the target is an icon-set icon and that word is written only for text.
    EXPECT_EQ(
        to.composedSpecifier(),
        std::optional<QString>(
            s("square filled strike flip-x flip-y move-x=3 move-y=-4 scale=50 rotate=180 iconify:mdi:home")));
}

} // namespace
