/*
 * Checks the accessors that hand out a pointer to a list or set stored inside a QVariantMap, so
 * that callers can edit it without writing it back. An entry of another kind, or none at all, is
 * replaced by a fresh empty container, and repeated calls return the same address. The pointer
 * refers to storage owned by the map.
 */
#include "XVKit/XVConfigUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(XVConfigUtils, AnArrayOfTheRightKindIsEditedInPlace)
{
    QVariantMap dict{{QStringLiteral("list"), QVariantList{1, 2}}};
    QVariantList *list = XVConfigUtils::storageArrayForKey(dict, QStringLiteral("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 2);
    list->append(3);
    EXPECT_EQ(dict.value(QStringLiteral("list")).toList(), (QVariantList{1, 2, 3}));
    EXPECT_EQ(XVConfigUtils::storageArrayForKey(dict, QStringLiteral("list")), list);
}

// Values that QVariant could convert to a list, such as a QStringList, are still replaced, and
// their old contents are lost. The neighbouring entry must stay untouched.
TEST(XVConfigUtils, AnythingElseBecomesANewEmptyArrayThatLaterCallsReturn)
{
    const struct {
        const char *name;
        QVariant value;
    } cases[] = {
        {"string", QStringLiteral("not a list")},
        {"string list", QStringList{QStringLiteral("a")}},
        {"set", QVariant::fromValue(QSet<QString>{QStringLiteral("a")})},
        {"missing", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap dict{{QStringLiteral("other"), 1}};
        // An invalid QVariant marks the case where the key is absent from the map.
        if (c.value.isValid())
            dict.insert(QStringLiteral("k"), c.value);
        QVariantList *list = XVConfigUtils::storageArrayForKey(dict, QStringLiteral("k"));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isEmpty());
        EXPECT_EQ(dict.value(QStringLiteral("k")).typeId(), QMetaType::QVariantList);
        list->append(QStringLiteral("added"));
        EXPECT_EQ(XVConfigUtils::storageArrayForKey(dict, QStringLiteral("k")), list);
        EXPECT_EQ(dict.value(QStringLiteral("k")).toList(), QVariantList{QStringLiteral("added")});
        EXPECT_EQ(dict.value(QStringLiteral("other")), 1);
    }
}

// The map comparison also proves that no entry was created under an empty key.
TEST(XVConfigUtils, ANullKeyGivesNothingAndLeavesTheDictionaryAlone)
{
    QVariantMap dict{{QStringLiteral("a"), QStringLiteral("b")}};
    const QVariantMap before = dict;
    EXPECT_EQ(XVConfigUtils::storageArrayForKey(dict, QString()), nullptr);
    EXPECT_EQ(XVConfigUtils::storageSetForKey(dict, QString()), nullptr);
    EXPECT_EQ(dict, before);
}

// The list holding "x" is not turned into a set: the accessor starts empty, so just "y" is there
// at the end.
TEST(XVConfigUtils, SetsWorkTheSameWay)
{
    QVariantMap dict{{QStringLiteral("s"), QVariantList{QStringLiteral("x")}}};
    QSet<QString> *set = XVConfigUtils::storageSetForKey(dict, QStringLiteral("s"));
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->isEmpty());
    set->insert(QStringLiteral("y"));
    EXPECT_EQ(XVConfigUtils::storageSetForKey(dict, QStringLiteral("s")), set);
    EXPECT_EQ(dict.value(QStringLiteral("s")).value<QSet<QString>>(), QSet<QString>{QStringLiteral("y")});
}

// Copies of a QVariantMap share their data until one is changed, so the accessor has to detach
// before giving out a writable pointer. The copy here is made before the pointer is fetched.
TEST(XVConfigUtils, EditsDoNotLeakIntoACopyTakenBefore)
{
    QVariantMap dict{{QStringLiteral("list"), QVariantList{1}}};
    const QVariantMap copy = dict;
    XVConfigUtils::storageArrayForKey(dict, QStringLiteral("list"))->append(2);
    EXPECT_EQ(copy.value(QStringLiteral("list")).toList(), QVariantList{1});
    EXPECT_EQ(dict.value(QStringLiteral("list")).toList(), (QVariantList{1, 2}));
}

} // namespace
