/*
 * Expands macros that refer to one another into flat lists of strings, and checks that references
 * leading back to themselves are dropped rather than followed without end.
 */
#include "Kes/capture/KesMacros.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(KesMacros, ExpandsNestedMacrosWhateverTheVisitingOrder)
{
    // ":a:" sorts before ":b:" and "z-first" after both: each order of visiting is exercised.
    const KesMacros macros(QVariantMap{
        {s(":a:"), QStringList{s("x"), s(":b:")}},
        {s(":b:"), QStringList{s("y"), s("z")}},
        {s("z-first"), QVariantList{s(":a:"), s("w")}},
        {s(":single:"), s(":b:")},
        {s(":odd:"), QVariantList{s("kept"), 42}},
        {s(":none:"), 7},
    });
    // ":a:" gives x and then the contents of ":b:", y and z, in the place where the reference
    // stood.
    EXPECT_EQ(macros.expandMacro(s(":a:")), (QStringList{s("x"), s("y"), s("z")}));
    EXPECT_EQ(macros.expandMacro(s("z-first")), (QStringList{s("x"), s("y"), s("z"), s("w")}));
    EXPECT_EQ(macros.expandMacro(s(":single:")), (QStringList{s("y"), s("z")}));
    // Items that aren't strings are left out, and a macro whose value is a bare number expands to
    // nothing. An unknown name stays as it is.
    EXPECT_EQ(macros.expandMacro(s(":odd:")), QStringList{s("kept")});
    EXPECT_EQ(macros.expandMacro(s(":none:")), QStringList());
    EXPECT_EQ(macros.expandMacro(s(":unknown:")), QStringList{s(":unknown:")});
    EXPECT_EQ(macros.expandMacroArray({s("q"), s(":b:"), s("q")}),
              (QStringList{s("q"), s("y"), s("z"), s("q")}));
}

TEST(KesMacros, DropsCyclicReferences)
{
    const KesMacros macros(QVariantMap{
        {s(":a:"), QStringList{s(":b:")}},
        {s(":b:"), QStringList{s(":a:"), s("y")}},
        {s(":self:"), QStringList{s("s"), s(":self:")}},
    });
    // ":a:" is visited first: its reference from ":b:" is the one dropped.
    EXPECT_EQ(macros.expandMacro(s(":b:")), QStringList{s("y")});
    EXPECT_EQ(macros.expandMacro(s(":a:")), QStringList{s("y")});
    EXPECT_EQ(macros.expandMacro(s(":self:")), QStringList{s("s")});
    // After construction no list may still contain the name of a macro, so expanding one is a
    // single lookup that can't loop.
    for (auto it = macros.macros().cbegin(); it != macros.macros().cend(); ++it)
        for (const QString &item : it.value())
            EXPECT_FALSE(macros.macros().contains(item)) << it.key().toStdString();
}

} // namespace
