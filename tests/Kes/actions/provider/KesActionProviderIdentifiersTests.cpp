/*
 * Checks that a built-in identifier is a lowercase prefix ending in a dot plus a name, and that
 * reading one back tells a null name, meaning not built in, from a name that is merely short.
 */
#include "Kes/actions/provider/KesActionProviderIdentifiers.h"

#include <gtest/gtest.h>

namespace {

TEST(KesActionProviderIdentifiers, BuildsAndReadsBuiltInIdentifiers)
{
    EXPECT_EQ(KesActionProviderIdentifiers::builtInIdentifierForName("copy"), "app.kestrix.builtin.copy");
    const struct {
        const char *identifier;
        const char *name; // null: not built in
    } cases[] = {
        {"app.kestrix.builtin.copy", "copy"},
        {"app.kestrix.builtin.", ""},
        {"app.kestrix.builtin.a.b", "a.b"},
        {"APP.KESTRIX.BUILTIN.copy", nullptr},
        {"app.kestrix.builtin", nullptr},
        {"com.example.ext", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        const QString name = KesActionProviderIdentifiers::builtInNameForIdentifier(c.identifier);
        // The final dot decides: "app.kestrix.builtin." must give a non-null name,
        // "app.kestrix.builtin" a null one.
        EXPECT_EQ(name.isNull(), c.name == nullptr);
        if (c.name)
            EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(KesActionProviderIdentifiers::isBuiltInIdentifier(c.identifier), c.name != nullptr);
    }
    // A null identifier is answered with false.
    EXPECT_FALSE(KesActionProviderIdentifiers::isBuiltInIdentifier(QString()));
}

} // namespace
