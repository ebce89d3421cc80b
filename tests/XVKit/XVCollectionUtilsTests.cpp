#include "XVKit/XVCollectionUtils.h"

#include "Platform/plist/PropertyList.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>
#include <QUrl>
#include <QVariantHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

const QVariant kNullObject = QVariant::fromValue(nullptr);

struct Model {
    int value = 0;
};
using ModelPtr = std::shared_ptr<Model>;

// ---- JSON ----

TEST(XVBlocksJSONTest, ValuesThatAreNoValidJSONObjectGiveAnEmptyObject)
{
    const std::vector<std::pair<const char *, QVariant>> cases = {
        {"nil", QVariant()},
        {"string at the top", QStringLiteral("text")},
        {"number at the top", 42},
        {"null object at the top", kNullObject},
        {"date inside", QVariantMap{{"when", QDateTime::currentDateTimeUtc()}}},
        {"data inside", QVariantList{QByteArray("x")}},
        {"NaN inside", QVariantList{1, std::nan("")}},
        {"infinity inside", QVariantList{std::numeric_limits<double>::infinity()}},
        {"nil inside", QVariantList{QVariant()}},
        {"deep", QVariantMap{{"a", QVariantList{QVariantMap{{"b", QUrl(QStringLiteral("https://x"))}}}}}},
    };
    for (const auto &[name, value] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(XVBlocks::isValidJSONObject(value));
        EXPECT_EQ(XVBlocks::JSONString(value), QStringLiteral("{}"));
        EXPECT_EQ(XVBlocks::prettyJSONString(value), QStringLiteral("{}"));
    }
}

TEST(XVBlocksJSONTest, CompactTextOfEveryJSONType)
{
    EXPECT_EQ(XVBlocks::JSONString(QVariantList{}), QStringLiteral("[]"));
    EXPECT_EQ(XVBlocks::JSONString(QStringList{QStringLiteral("a")}), QStringLiteral("[\"a\"]"));
    const QVariantList value{1,
                             true,
                             false,
                             kNullObject,
                             QStringLiteral("x/y \"q\" caf\u00e9"),
                             1.5,
                             QVariant::fromValue(0.1f),
                             QVariant::fromValue(qint64(9007199254740993)), // 2^53 + 1: not a double
                             QVariantMap{{"c", QVariantList{}}},
                             QVariantHash{{"h", 2}}};
    EXPECT_EQ(XVBlocks::JSONString(value),
              QStringLiteral("[1,true,false,null,\"x\\/y \\\"q\\\" caf\u00e9\",1.5,0.1,9007199254740993,"
                             "{\"c\":[]},{\"h\":2}]"));
}

TEST(XVBlocksJSONTest, PrettyTextIsMultiLineAndReadsBackAsTheCompactText)
{
    const QVariantMap value{{"path", QStringLiteral("/usr/bin")}, {"list", QVariantList{1, 2}}};
    const QString pretty = XVBlocks::prettyJSONString(value);
    EXPECT_TRUE(pretty.contains(QLatin1Char('\n')));
    EXPECT_TRUE(pretty.contains(QStringLiteral("\"\\/usr\\/bin\"")));
    EXPECT_EQ(QJsonDocument::fromJson(pretty.toUtf8()),
              QJsonDocument::fromJson(XVBlocks::JSONString(value).toUtf8()));
    EXPECT_EQ(QJsonDocument::fromJson(pretty.toUtf8()).toVariant(),
              QVariant(QVariantMap{{"path", QStringLiteral("/usr/bin")}, {"list", QVariantList{1, 2}}}));
}

// ---- Reading dictionaries ----

TEST(TransformDictionaryTest, DictionaryWithDataReadsEveryFormatAndOnlyDictionaries)
{
    const QVariantMap dictionary{{"name", QStringLiteral("value")},
                                 {"list", QVariantList{QStringLiteral("a")}}};
    const QByteArray xml = platform::PropertyList::toData(dictionary, platform::PropertyList::Format::Xml);
    const QByteArray binary =
        platform::PropertyList::toData(dictionary, platform::PropertyList::Format::Binary);
    ASSERT_FALSE(xml.isEmpty());
    ASSERT_FALSE(binary.isEmpty());

    for (const auto &[name, data] : std::vector<std::pair<const char *, QByteArray>>{
             {"XML", xml}, {"binary", binary}, {"old-style text", "{ name = value; list = (a); }"}}) {
        SCOPED_TRACE(name);
        const std::optional<QVariantMap> parsed = Transform::dictionaryWithData(data);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, dictionary);
    }

    const QVariantList array{QStringLiteral("a")};
    for (const auto &[name, data] : std::vector<std::pair<const char *, QByteArray>>{
             {"nil", QByteArray()},
             {"empty", QByteArray("")},
             {"binary array", platform::PropertyList::toData(array, platform::PropertyList::Format::Binary)},
             {"XML array", platform::PropertyList::toData(array, platform::PropertyList::Format::Xml)},
             {"XML string",
              platform::PropertyList::toData(QStringLiteral("s"), platform::PropertyList::Format::Xml)},
             {"old-style array", "(a, b)"},
             {"old-style string", "word"},
             {"damaged binary", binary.left(binary.size() / 2)},
             {"damaged XML", xml.left(xml.size() / 2)},
             {"garbage", "{ not = closed"}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Transform::dictionaryWithData(data).has_value());
    }
}

TEST(TransformDictionaryTest, AddingEntriesReplacesEqualKeysAndLeavesTheReceiver)
{
    const QVariantMap receiver{{"a", 1}, {"b", 2}};
    EXPECT_EQ(Transform::dictionaryByAddingEntriesFromDictionary(receiver, {{"b", 3}, {"c", 4}}),
              (QVariantMap{{"a", 1}, {"b", 3}, {"c", 4}}));
    EXPECT_EQ(Transform::dictionaryByAddingEntriesFromDictionary(receiver, {}), receiver);
    EXPECT_EQ(receiver, (QVariantMap{{"a", 1}, {"b", 2}}));
}

TEST(TransformDictionaryTest, GuaranteedObjectOnAnImmutableDictionaryStoresNothing)
{
    const ModelPtr stored = std::make_shared<Model>();
    const QVariantMap dictionary{{"map", QVariantMap{{"k", 1}}},
                                 {"text", QStringLiteral("not a map")},
                                 {"strings", QStringList{QStringLiteral("a")}},
                                 {"model", QVariant::fromValue(stored)},
                                 {"", QVariantMap{{"empty key", 1}}}};
    const QVariantMap before = dictionary;

    EXPECT_EQ(Transform::guaranteedObjectForKey<QVariantMap>(dictionary, QStringLiteral("map")),
              (QVariantMap{{"k", 1}}));
    EXPECT_TRUE(Transform::guaranteedObjectForKey<QVariantMap>(dictionary, QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(
        Transform::guaranteedObjectForKey<QVariantMap>(dictionary, QStringLiteral("missing")).isEmpty());
    // Another kind of list is not the kind asked for.
    EXPECT_TRUE(
        Transform::guaranteedObjectForKey<QVariantList>(dictionary, QStringLiteral("strings")).isEmpty());
    // A null key is no key, not the empty one.
    EXPECT_TRUE(Transform::guaranteedObjectForKey<QVariantMap>(dictionary, QString()).isEmpty());
    EXPECT_EQ(dictionary, before);

    EXPECT_EQ(Transform::guaranteedObjectForKey<ModelPtr>(dictionary, QStringLiteral("model")), stored);
    const ModelPtr first = Transform::guaranteedObjectForKey<ModelPtr>(dictionary, QStringLiteral("text"));
    const ModelPtr second = Transform::guaranteedObjectForKey<ModelPtr>(dictionary, QStringLiteral("text"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
}

TEST(TransformDictionaryTest, OptionBoolReadsOnlyNumbers)
{
    struct Case {
        const char *name;
        QVariant value;
        bool fallback;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"two", 2, false, true},
        {"zero", 0, true, false},
        {"minus one", -1, false, true},
        {"half", 0.5, false, true},
        {"zero real", 0.0, true, false},
        {"large unsigned", QVariant::fromValue(std::numeric_limits<quint64>::max()), false, true},
        {"boolean true", true, false, true},
        {"boolean false", false, true, false},
        {"string one", QStringLiteral("1"), false, false},
        {"string one, fallback true", QStringLiteral("1"), true, true},
        {"string zero", QStringLiteral("0"), true, true},
        {"null object", kNullObject, true, true},
        {"list", QVariantList{1}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Transform::optionBoolForKey({{"k", c.value}}, QStringLiteral("k"), c.fallback), c.expected);
    }
    EXPECT_TRUE(Transform::optionBoolForKey({}, QStringLiteral("missing"), true));
    EXPECT_TRUE(Transform::optionBoolForKey({{"", 0}}, QString(), true));
}

TEST(TransformDictionaryTest, OptionStringReadsOnlyStrings)
{
    const QVariantMap dictionary{
        {"s", QStringLiteral("value")}, {"empty", QStringLiteral("")}, {"n", 1}, {"", QStringLiteral("x")}};
    const QString fallback = QStringLiteral("fallback");
    EXPECT_EQ(Transform::optionStringForKey(dictionary, QStringLiteral("s"), fallback),
              QStringLiteral("value"));
    EXPECT_EQ(Transform::optionStringForKey(dictionary, QStringLiteral("empty"), fallback),
              QStringLiteral(""));
    EXPECT_EQ(Transform::optionStringForKey(dictionary, QStringLiteral("n"), fallback), fallback);
    EXPECT_EQ(Transform::optionStringForKey(dictionary, QStringLiteral("missing"), fallback), fallback);
    EXPECT_EQ(Transform::optionStringForKey(dictionary, QString(), fallback), fallback);
}

// ---- Mutable dictionaries ----

TEST(XVConfigUtilsDictionaryTest, SafeSetAndRemoveIgnoreNil)
{
    QVariantMap dictionary{{"", QStringLiteral("empty key")}, {"k", 1}};

    XVConfigUtils::safeSetObject(dictionary, QVariant(), QStringLiteral("k"));
    XVConfigUtils::safeSetObject(dictionary, 2, QString());
    XVConfigUtils::safeRemoveObjectForKey(dictionary, QString());
    XVConfigUtils::safeRemoveObjectForKey(dictionary, QStringLiteral("missing"));
    EXPECT_EQ(dictionary, (QVariantMap{{"", QStringLiteral("empty key")}, {"k", 1}}));

    XVConfigUtils::safeSetObject(dictionary, kNullObject, QStringLiteral("null"));
    XVConfigUtils::safeSetObject(dictionary, 3, QStringLiteral("k"));
    EXPECT_EQ(dictionary.value(QStringLiteral("k")), QVariant(3));
    EXPECT_EQ(dictionary.value(QStringLiteral("null")).typeId(), QMetaType::Nullptr);

    XVConfigUtils::safeRemoveObjectForKey(dictionary, QStringLiteral("k"));
    EXPECT_FALSE(dictionary.contains(QStringLiteral("k")));
}

TEST(XVConfigUtilsDictionaryTest, GuaranteedObjectReplacesAnotherKindAndReturnsTheStoredInstance)
{
    QVariantMap dictionary{{"sub", QStringLiteral("not a map")}, {"kept", QVariantMap{{"x", 1}}}};

    QVariantMap *first =
        XVConfigUtils::guaranteedObjectForKey<QVariantMap>(dictionary, QStringLiteral("sub"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEmpty());
    EXPECT_EQ(dictionary.value(QStringLiteral("sub")).typeId(), QMetaType::QVariantMap);
    first->insert(QStringLiteral("edited"), true);
    QVariantMap *second =
        XVConfigUtils::guaranteedObjectForKey<QVariantMap>(dictionary, QStringLiteral("sub"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(dictionary.value(QStringLiteral("sub")).toMap(), (QVariantMap{{"edited", true}}));

    QVariantMap *kept =
        XVConfigUtils::guaranteedObjectForKey<QVariantMap>(dictionary, QStringLiteral("kept"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, (QVariantMap{{"x", 1}}));

    EXPECT_EQ(XVConfigUtils::guaranteedObjectForKey<QVariantMap>(dictionary, QString()), nullptr);
    EXPECT_FALSE(dictionary.contains(QString()));

    ModelPtr *model = XVConfigUtils::guaranteedObjectForKey<ModelPtr>(dictionary, QStringLiteral("model"));
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(*model);
    (*model)->value = 7;
    EXPECT_EQ(*XVConfigUtils::guaranteedObjectForKey<ModelPtr>(dictionary, QStringLiteral("model")), *model);
    EXPECT_EQ(dictionary.value(QStringLiteral("model")).value<ModelPtr>()->value, 7);
}

// ---- Arrays and sets ----

TEST(XVConfigUtilsArrayTest, SafeAccessGivesNilOutOfRange)
{
    EXPECT_FALSE(XVConfigUtils::safeFirstObject({}).isValid());
    const QVariantList array{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(XVConfigUtils::safeFirstObject(array), QVariant(QStringLiteral("a")));
    EXPECT_EQ(XVConfigUtils::safeObjectAtIndex(array, 2), QVariant(QStringLiteral("c")));
    for (const quint64 index : {quint64(3), quint64(1) << 63, std::numeric_limits<quint64>::max()}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(XVConfigUtils::safeObjectAtIndex(array, index).isValid());
    }
}

TEST(XVConfigUtilsArrayTest, MappedArrayDropsOnlyNilResults)
{
    const QVariantList array{1, 2, 3, 4, 5};
    EXPECT_TRUE(
        XVConfigUtils::mappedArrayUsingBlock(array, [](const QVariant &) { return QVariant(); }).isEmpty());

    QVariantList visited;
    const QVariantList mapped = XVConfigUtils::mappedArrayUsingBlock(array, [&](const QVariant &element) {
        visited.append(element);
        switch (element.toInt()) {
        case 1:
            return QVariant(QStringLiteral("one"));
        case 2:
            return QVariant(); // left out
        case 3:
            return kNullObject; // the null object is a value
        case 4:
            return QVariant(QString()); // so is a null string inside a variant
        default:
            return QVariant(element.toInt() * 10);
        }
    });
    EXPECT_EQ(visited, array);
    ASSERT_EQ(mapped.size(), 4);
    EXPECT_EQ(mapped.at(0), QVariant(QStringLiteral("one")));
    EXPECT_EQ(mapped.at(1).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(mapped.at(2).typeId(), QMetaType::QString);
    EXPECT_EQ(mapped.at(3), QVariant(50));
}

TEST(XVConfigUtilsArrayTest, FilteredArrayKeepsOrder)
{
    const QVariantList array{5, 2, 8, 1, 9};
    EXPECT_EQ(XVConfigUtils::filteredArrayUsingBlock(array, [](const QVariant &e) { return e.toInt() > 4; }),
              (QVariantList{5, 8, 9}));
}

TEST(XVConfigUtilsArrayTest, CollectSetDropsNilAndDuplicates)
{
    const QVariantList array{QStringLiteral("a"), 1, QStringLiteral("a"), QStringLiteral("b"), QVariant()};
    const QSet<QString> set =
        XVConfigUtils::collectSet<QString>(array, [](const QVariant &element) -> std::optional<QString> {
            if (element.typeId() == QMetaType::Int)
                return std::nullopt;
            return element.isValid() ? element.toString() : QString();
        });
    EXPECT_EQ(set, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(XVConfigUtilsArrayTest, SingleLineDescriptionJoinsDescriptions)
{
    EXPECT_EQ(XVConfigUtils::singleLineDescription({}), QStringLiteral(""));
    EXPECT_EQ(XVConfigUtils::singleLineDescription({QStringLiteral("a"), 2, 1.5}),
              QStringLiteral("a, 2, 1.5"));
}

TEST(XVConfigUtilsArrayTest, ColumnTakesOnlyLongEnoughInnerArrays)
{
    const QVariantList rows{QVariantList{QStringLiteral("a"), QStringLiteral("b")},
                            QVariantList{QStringLiteral("c")}, QStringLiteral("not an array"),
                            QStringList{QStringLiteral("d"), QStringLiteral("e")}};
    EXPECT_EQ(XVConfigUtils::column(rows, 1), (QVariantList{QStringLiteral("b"), QStringLiteral("e")}));
    EXPECT_EQ(XVConfigUtils::column(rows, 0).size(), 3);
    EXPECT_TRUE(XVConfigUtils::column(rows, std::numeric_limits<quint64>::max()).isEmpty());
}

TEST(XVConfigUtilsArrayTest, SafeAddIgnoresNil)
{
    QVariantList array;
    XVConfigUtils::safeAddObject(array, QVariant());
    XVConfigUtils::safeAddObject(array, kNullObject);
    XVConfigUtils::safeAddObject(array, 1);
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array.at(0).typeId(), QMetaType::Nullptr);

    QSet<QString> strings;
    XVConfigUtils::safeAddObject(strings, QString());
    XVConfigUtils::safeAddObject(strings, QStringLiteral(""));
    EXPECT_EQ(strings, QSet<QString>{QStringLiteral("")});

    QSet<ModelPtr> models;
    XVConfigUtils::safeAddObject(models, ModelPtr());
    XVConfigUtils::safeAddObject(models, std::make_shared<Model>());
    EXPECT_EQ(models.size(), 1);
}

TEST(XVConfigUtilsArrayTest, FilteredSetKeepsMatchingMembers)
{
    const QSet<int> set{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(XVConfigUtils::filteredSetUsingBlock(set, [](const int &n) { return n % 2 == 0; }),
              (QSet<int>{2, 4, 6}));
}

TEST(XVConfigUtilsArrayTest, InsertSortedKeepsTheArraySorted)
{
    const XVConfigUtils::Comparator byNumber = [](const QVariant &a, const QVariant &b) {
        return a.toInt() < b.toInt() ? -1 : a.toInt() > b.toInt() ? 1 : 0;
    };
    QVariantList array;
    XVConfigUtils::insertObject(array, 5, byNumber);
    EXPECT_EQ(array, QVariantList{5});

    std::mt19937 random(42);
    std::uniform_int_distribution<int> values(-20, 20); // narrow, so equal elements occur
    for (int i = 0; i < 200; ++i)
        XVConfigUtils::insertObject(array, values(random), byNumber);
    XVConfigUtils::insertObject(array, -100, byNumber);
    XVConfigUtils::insertObject(array, 100, byNumber);
    ASSERT_EQ(array.size(), 203);
    EXPECT_TRUE(std::is_sorted(array.begin(), array.end(),
                               [&](const QVariant &a, const QVariant &b) { return byNumber(a, b) < 0; }));
    EXPECT_EQ(array.first(), QVariant(-100));
    EXPECT_EQ(array.last(), QVariant(100));

    XVConfigUtils::insertObject(array, QVariant(), byNumber);
    EXPECT_EQ(array.size(), 203);
}

} // namespace
