// Extension options: the checks of one option and of a list, and the effective defaults.

#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/shell/core/KesErrors.h"

#include <gtest/gtest.h>

namespace {

// Feeds option dictionaries to KesExtensionOption::optionsWithConfig and checks either the exact
// refusal or the values derived from an accepted option. This helper serves the refusals: it
// returns the error text, or a null string for an accepted list, and checks on each call that a
// list and an error never come together or are both missing. The helper one() serves the accepted
// options and hands back the single option of a list. Keys are matched without regard to case, so
// the tests mix "Identifier" and "identifier", whereas type and keychain names must be in lower
// case.
QString listError(const QVariantList &options)
{
    KesErrorPtr error;
    const auto list = KesExtensionOption::optionsWithConfig(options, nullptr, &error);
    EXPECT_EQ(list.has_value(), error == nullptr);
    return list ? QString() : KesErrorChainDescription(error);
}

// Wraps a single dictionary in a list. Returns null if the list is refused or doesn't hold exactly
// one option, so callers assert on the result before they use it.
KesExtensionOptionPtr one(const QVariantMap &option)
{
    KesErrorPtr error;
    const auto list = KesExtensionOption::optionsWithConfig(QVariantList{option}, nullptr, &error);
    EXPECT_TRUE(list) << KesErrorChainDescription(error).toStdString();
    return list && list->size() == 1 ? list->first() : nullptr;
}

TEST(KesExtensionOptionTest, RefusesEveryMistakeWithItsMessage)
{
    struct Case {
        QVariantMap option;
        const char *message;
    };
    // The whole message is compared, so a row should hold one mistake only; with two, the result
    // would depend on the order of the checks. Values are not converted: the text "yes" is no
    // boolean default and the number 3 no string default. Some identifiers bind the type as well:
    // "username" may not be a secret and "password" may not be a plain string.
    const Case cases[] = {
        {{{"Identifier", "a"}}, "type is missing"},
        {{{"Identifier", "a"}, {"Type", "String"}}, "Unknown option type \"String\"."},
        {{{"Identifier", "a"}, {"Type", "secret"}, {"Default Value", ""}},
         "password or secret option may not have default value."},
        {{{"Identifier", "a"}, {"Type", "boolean"}, {"Default Value", "yes"}},
         "\"a\" option has wrong default value type."},
        {{{"Identifier", "a"}, {"Type", "string"}, {"Default Value", 3}},
         "\"a\" option has wrong default value type."},
        {{{"Identifier", "username"}, {"Type", "secret"}}, "\"username\" option has wrong type."},
        {{{"Identifier", "password"}, {"Type", "string"}}, "\"password\" option has wrong type."},
        {{{"Identifier", "a"}, {"Type", "boolean"}, {"Multiline", true}},
         "\"a\" option: multiline is only supported for string options."},
        {{{"Identifier", "a"}, {"Type", "string"}, {"Allow Other", true}},
         "\"a\" option: allow other is only supported for multiple options."},
        {{{"Identifier", "a"}, {"Type", "string"}, {"Allow None", true}},
         "\"a\" option: allow none is only supported for multiple options."},
        {{{"Identifier", "a"}, {"Type", "string"}, {"Keychain", "local"}},
         "\"a\" option: keychain is only supported for secret options."},
        {{{"Identifier", "a"}, {"Type", "secret"}, {"Keychain", "Local"}},
         "\"a\" option: unknown keychain \"Local\" (expected \"sync\" or \"local\")."},
        {{{"Identifier", "a"}, {"Type", "boolean"}, {"Migrate From", "b"}},
         "\"a\" option: migrate from is only supported for multiple and string options."},
        {{{"Identifier", "a"}, {"Type", "string"}, {"Migrate From", "a"}},
         "\"a\" option: migrate from may not name the option itself."},
        {{{"Identifier", "a"}, {"Type", "multiple"}}, "\"a\" option has no values array."},
        {{{"Identifier", "a"},
          {"Type", "multiple"},
          {"Values", QVariantList{"x", "y"}},
          {"Value Labels", QVariantList{"X"}}},
         "\"a\" option: number of value labels must equal number of values."},
        {{{"Identifier", "a"}, {"Type", "multiple"}, {"Values", QVariantList()}}, "values array is empty"},
        {{{"Identifier", "authsecret"}, {"Type", "secret"}},
         "\"authsecret\" is a reserved option identifier."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(listError({c.option}), QString::fromUtf8(c.message));
    }
    // A repeated identifier is refused even though the two options differ in type.
    EXPECT_EQ(
        listError({QVariantMap{{"identifier", "a"}, {"type", "string"}},
                   QVariantMap{{"identifier", "a"}, {"type", "boolean"}}}),
        QStringLiteral("Duplicate option identifier \"a\"; each option must have a unique identifier."));
    // This check needs the whole list: "migrate from" must name an option that is gone, and "a" is
    // still in the list beside "b".
    EXPECT_EQ(listError({QVariantMap{{"identifier", "a"}, {"type", "string"}},
                         QVariantMap{{"identifier", "b"}, {"type", "string"}, {"migrate from", "a"}}}),
              QStringLiteral("\"b\" option: migrate from names option \"a\", which still exists."));
    // Entries are counted from 1 in the message, so the element at index 0 is reported as "Option
    // 1".
    EXPECT_EQ(listError({QStringLiteral("not a dictionary")}),
              QStringLiteral("Option 1 is not a dictionary."));
}

TEST(KesExtensionOptionTest, DefaultsAndDerivedValues)
{
    const auto boolean = one({{"Identifier", "on"}, {"Type", "boolean"}});
    ASSERT_TRUE(boolean);
    // A boolean option that states no default counts as switched on.
    EXPECT_EQ(KesDefaultValueForOption(*boolean), QVariant(true));
    // Without a label, the identifier "on" is shown in its place.
    EXPECT_EQ(boolean->localizedLabel(), QStringLiteral("on"));
    EXPECT_EQ(boolean->convertedType(), 1);

    const auto choice =
        one({{"Identifier", "lang"}, {"Type", "multiple"}, {"Values", QVariantList{"a", "b"}}});
    ASSERT_TRUE(choice);
    // Without a stated default, the first entry of the values is taken, here "a" from "a" and "b".
    EXPECT_EQ(KesDefaultValueForOption(*choice), QVariant(QStringLiteral("a")));
    // Same values as above with Allow None added, so this key alone accounts for a different
    // default.
    const auto noneable = one({{"Identifier", "lang"},
                               {"Type", "multiple"},
                               {"Values", QVariantList{"a", "b"}},
                               {"Allow None", true}});
    ASSERT_TRUE(noneable);
    EXPECT_EQ(KesDefaultValueForOption(*noneable), QVariant(QString("")));

    // The list given as default would be the wrong type for a string or boolean option, but a
    // heading is accepted with it. A heading only structures the preferences, so it is excluded
    // and can't be configured.
    const auto heading = one({{"Identifier", "h"}, {"Type", "heading"}, {"Default Value", QVariantList{1}}});
    ASSERT_TRUE(heading);
    EXPECT_TRUE(heading->exclude());
    EXPECT_FALSE(heading->userConfigurable());

    const auto secret = one({{"identifier", "key"},
                             {"type", "secret"},
                             {"keychain", "local"},
                             {"label", "API Key"},
                             {"icon", "symbol:key"}});
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->usesLocalKeychain());
    EXPECT_EQ(secret->localizedLabel(), QStringLiteral("API Key"));
    EXPECT_EQ(secret->icon(), QVariant(QStringLiteral("symbol:key")));
    EXPECT_EQ(KesDefaultValueForOption(*secret), QVariant(QString("")));

    // In a list "authsecret" is refused as reserved; internalOption() is the way to make an option
    // with such an identifier. Its label is marked as internal and it stays out of the
    // preferences.
    const auto internal = KesExtensionOption::internalOption(QStringLiteral("authsecret"),
                                                             KesExtensionOptionType::Secret, true);
    EXPECT_EQ(internal->localizedLabel(), QStringLiteral("<internal: authsecret>"));
    EXPECT_FALSE(internal->shownInPreferences());
    EXPECT_TRUE(internal->usesLocalKeychain());
    // An invalid QVariant stands for a configuration without options and gives an empty list, not
    // an error. The null error pointer shows that callers may leave the error out.
    EXPECT_EQ(KesExtensionOption::optionsWithConfig(QVariant(), nullptr, nullptr)->size(), 0);
}

} // namespace
