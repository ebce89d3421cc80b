/*
 * Runs a table of GTK and Qt shortcut spellings through parseMenuKeyBinding and compares the three
 * fields of each result. The expected rows show the mapping: Ctrl becomes the implied command key
 * and leaves no flag, a binding without Ctrl carries NoCommand, and Meta becomes Control. Letters
 * come back in upper case, while F5 and Delete come back as a virtual key with no character.
 */
#include "Platform/accessibility/MenuKeyBinding.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using platform::MenuKeyBinding;
using platform::parseMenuKeyBinding;
namespace M = platform::MenuModifier;

TEST(MenuKeyBinding, ParsesGtkAndQtBindingText)
{
    // An expected nullopt means that the text is rejected as a whole: "Ctrl+Launch" must not be
    // cut down to its valid modifier.
    struct Case {
        const char *text;
        std::optional<MenuKeyBinding> expected;
    } cases[] = {
        {"Ctrl+C", MenuKeyBinding{QStringLiteral("C"), std::nullopt, 0}},
        {"<Control>c", MenuKeyBinding{QStringLiteral("C"), std::nullopt, 0}},
        {"<Primary>v", MenuKeyBinding{QStringLiteral("V"), std::nullopt, 0}},
        {"c;<Alt>e:c;<Control>c", MenuKeyBinding{QStringLiteral("C"), std::nullopt, 0}}, // GTK 3 triple
        {"Ctrl+Shift+Z", MenuKeyBinding{QStringLiteral("Z"), std::nullopt, M::Shift}},
        {"<Control><Shift>z", MenuKeyBinding{QStringLiteral("Z"), std::nullopt, M::Shift}},
        {"Alt+X", MenuKeyBinding{QStringLiteral("X"), std::nullopt, M::Option | M::NoCommand}},
        {"Meta+Ctrl+A", MenuKeyBinding{QStringLiteral("A"), std::nullopt, M::Control}},
        {"Ctrl++", MenuKeyBinding{QStringLiteral("+"), std::nullopt, 0}},
        {"<Control>plus", MenuKeyBinding{QStringLiteral("+"), std::nullopt, 0}},
        {"F5", MenuKeyBinding{QString(), 0x60, M::NoCommand}},
        {"Del", MenuKeyBinding{QString(), 0x75, M::NoCommand}},
        {"<Shift>Delete", MenuKeyBinding{QString(), 0x75, M::Shift | M::NoCommand}},
        // Not shortcuts: a bare mnemonic, a menu path, nothing, an unknown modifier or key.
        {"c", std::nullopt},
        {"<Alt>e:c", std::nullopt},
        {"", std::nullopt},
        {"Hyperdrive+C", std::nullopt},
        {"Ctrl+Launch", std::nullopt},
        {"<Control", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parseMenuKeyBinding(QString::fromUtf8(c.text));
        // This has to end the test on a mismatch, because expected is dereferenced below and holds
        // nothing for the rejected texts.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->cmdChar, c.expected->cmdChar);
            EXPECT_EQ(parsed->virtualKey, c.expected->virtualKey);
            EXPECT_EQ(parsed->menuModifiers, c.expected->menuModifiers);
        }
    }
}
