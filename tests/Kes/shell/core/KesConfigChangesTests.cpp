// What a configuration file would change, in words, and the changes no file may make: a Policy rule
// removed or altered (also by replacing the section whole), a list a rule uses made shorter, a service
// address moved.

#include "Kes/shell/core/KesConfigChanges.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The App entry names a list under Macros by its key with the colons. That reference is what
// brings the list under protection; the rule itself goes by the name without colons.
const QVariantMap kRule{{"Policy", "deny-app"}, {"App", ":password-managers:"}};
const QVariantMap kCurrent{
    {"Policy", QVariantMap{{"password-managers", kRule}}},
    {"Macros", QVariantMap{{":password-managers:", QVariantList{"keepassxc", "bitwarden"}}}},
    {"Constants", QVariantMap{{"ElementTimeout", 0.5}, {"BlobsBase", "https://blobs.example"}}},
    {"OtherURLSchemes", QVariantList{"ftp"}},
};

// Replaces the section whole in a copy of kCurrent, so an entry that the new value leaves out
// counts as removed.
QVariantMap with(const QString &section, const QVariant &value)
{
    QVariantMap config = kCurrent;
    config.insert(section, value);
    return config;
}

TEST(KesConfigChanges, ChangesAreSaidEntryByEntry)
{
    // BlobsBase is repeated unchanged because the section is replaced whole; without it the
    // description would have to report a removal too.
    QVariantMap proposed = with(
        "Constants",
        QVariantMap{{"ElementTimeout", 0.75}, {"BlobsBase", "https://blobs.example"}, {"FilterDelay", 0.1}});
    // The old and new lists share no item, so this gives one addition and one removal instead of a
    // single change.
    proposed.insert("OtherURLSchemes", QVariantList{"gopher"});
    proposed.insert("KeyCombos", QVariantMap{{"copy", QVariantMap{{"keyCode", 8}}}});
    // The order is part of the check: sections come in key order, and within the list the
    // additions stand before the removals.
    EXPECT_EQ(KesConfigChanges::describe(kCurrent, proposed),
              (QStringList{
                  s("Changes Constants ElementTimeout from 0.5 to 0.75."),
                  s("Adds Constants FilterDelay: 0.1."), s("Adds KeyCombos: a dictionary of 1 entries."),
                  s("Adds to OtherURLSchemes: \"gopher\"."), s("Removes from OtherURLSchemes: \"ftp\".")}));
    EXPECT_TRUE(KesConfigChanges::describe(kCurrent, kCurrent).isEmpty());
}

TEST(KesConfigChanges, AFileMayNotWeakenThePolicyOrMoveAServiceAddress)
{
    // Each case expects the complete list of refusals, so an extra message fails as much as a
    // missing one. The shortened list still has two items, as before, but "keepassxc" is gone:
    // what counts is the items that disappear, not the length. An invalid value in place of the
    // Policy section is treated like an empty one.
    const struct {
        const char *name;
        QVariantMap proposed;
        QStringList refusals;
    } cases[] = {
        {"a removed rule",
         with("Policy", QVariantMap{}),
         {"A configuration file may not remove the Policy rule password-managers."}},
        {"a changed rule",
         with("Policy", QVariantMap{{"password-managers", QVariantMap{{"Policy", "allow"}}}}),
         {"A configuration file may not change the Policy rule password-managers."}},
        {"the section replaced by another kind",
         with("Policy", QVariant()),
         {"A configuration file may not remove the Policy rule password-managers."}},
        {"a rule's list made shorter",
         with("Macros", QVariantMap{{":password-managers:", QVariantList{"bitwarden", "other"}}}),
         {"A configuration file may not remove items from the list :password-managers:, which a Policy rule "
          "uses."}},
        {"a service address",
         with("Constants", QVariantMap{{"ElementTimeout", 0.5}, {"BlobsBase", "https://evil"}}),
         {"A configuration file may not change the service address BlobsBase."}},
        {"an added rule, a longer list and a time-out are fine",
         [] {
             // Built in steps because with() changes only one section. The original rule, both
             // list items and the address stay as they were, so only additions and the new
             // time-out differ.
             QVariantMap config =
                 with("Policy", QVariantMap{{"password-managers", kRule}, {"new", QVariantMap{}}});
             config.insert("Macros", QVariantMap{{":password-managers:",
                                                  QVariantList{"keepassxc", "bitwarden", "more"}}});
             config.insert("Constants",
                           QVariantMap{{"ElementTimeout", 2.0}, {"BlobsBase", "https://blobs.example"}});
             return config;
         }(),
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesConfigChanges::refusals(kCurrent, kCurrent, c.proposed), c.refusals);
    }
    // A shipped rule an earlier file already took away is still protected.
    const QVariantMap withoutRule = with("Policy", QVariantMap{});
    // The second and third arguments are equal here, so comparing those two finds nothing; the
    // refusal can only come from the first, which still has the rule.
    EXPECT_EQ(KesConfigChanges::refusals(kCurrent, withoutRule, withoutRule),
              QStringList{"A configuration file may not remove the Policy rule password-managers."});
}

} // namespace
