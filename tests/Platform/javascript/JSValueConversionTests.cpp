/*
 * Evaluates scripts in the fixture's context and checks what their results become as QVariants,
 * then sends native values the other way and reads them back through a script. Later tests cover
 * cycles and the depth limit, JSON, property access, and texts too long to pass as a short case.
 * Within a test the steps share m_context, so a global set by one step is there for the next, and
 * so is an exception that nobody cleared.
 */
#include "Platform/javascript/JSValue.h"

#include "EngineTestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using enginetest::EngineTest;
using platform::JSValue;

// Holds a nullptr, so it is a valid QVariant, unlike the default-constructed one. The tests need
// both: this one stands for script null, the invalid one for undefined.
const QVariant kNull = QVariant::fromValue(nullptr);

TEST_F(EngineTest, ScriptValuesConvertToNativeValues)
{
    // This is 2024-01-02 03:04:05.006 UTC, the moment the Date row below builds. JavaScript counts
    // months from 0, so the 0 there is January.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1704164645006, Qt::UTC);
    const struct {
        const char *script;
        // Undefined, functions and symbols have no native form and give an invalid QVariant. In an
        // array such a value keeps its place so that later indexes don't move, but in an object
        // the whole key drops out: f, u and s are missing from the expected map while n, a null,
        // stays. The subarray row expects two bytes because only the view's part of the buffer
        // counts.
        QVariant expected;
    } cases[] = {
        {"undefined", QVariant()},
        {"null", kNull},
        {"true", QVariant(true)},
        {"false", QVariant(false)},
        {"0", QVariant(0.0)},
        {"-1.5", QVariant(-1.5)},
        {"'text'", QVariant(QStringLiteral("text"))},
        {"new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 6))", QVariant(date)},
        {"[1, 'a', true, null, undefined]", QVariantList{1.0, QStringLiteral("a"), true, kNull, QVariant()}},
        {"({a: 1, b: {c: [false]}, f() {}, u: undefined, s: Symbol('x'), n: null})",
         QVariantMap{{QStringLiteral("a"), 1.0},
                     {QStringLiteral("b"), QVariantMap{{QStringLiteral("c"), QVariantList{false}}}},
                     {QStringLiteral("n"), kNull}}},
        {"(function () {})", QVariant()},
        {"Symbol('s')", QVariant()},
        {"new Uint8Array([1, 2, 3]).subarray(1)", QVariant(QByteArray("\x02\x03", 2))},
        // An object reached twice without a cycle converts both times.
        {"var shared = {v: 1}; ({x: shared, y: shared})",
         QVariantMap{{QStringLiteral("x"), QVariantMap{{QStringLiteral("v"), 1.0}}},
                     {QStringLiteral("y"), QVariantMap{{QStringLiteral("v"), 1.0}}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const QVariant actual = eval(QString::fromUtf8(c.script)).toVariant();
        // QVariant's == converts between number types, so an int 1 would equal 1.0; the type id
        // catches that. It does so for the outermost value only, as numbers inside lists and maps
        // are compared by == alone.
        EXPECT_EQ(actual.typeId(), c.expected.typeId()) << actual.typeName();
        EXPECT_EQ(actual, c.expected);
    }
    // Turning a symbol into a string throws a TypeError in JavaScript, so this also shows that the
    // symbol rows convert without attempting it.
    EXPECT_FALSE(m_context->hasException());

    // Booleans never read as numbers, and the empty string is a string.
    EXPECT_EQ(eval(QStringLiteral("true")).toVariant().typeId(), QMetaType::Bool);
    const QVariant empty = eval(QStringLiteral("''")).toVariant();
    EXPECT_EQ(empty.typeId(), QMetaType::QString);
    // Qt tells a null QString from an empty one. The script's '' has to arrive as the empty,
    // non-null kind.
    EXPECT_FALSE(empty.toString().isNull());
    // toDateTime() gives an invalid date both for an invalid QDateTime and for a QVariant holding
    // no date, so this accepts either answer.
    EXPECT_FALSE(eval(QStringLiteral("new Date(NaN)")).toVariant().toDateTime().isValid());
}

// A reference back to an object still being converted becomes an invalid QVariant, and so does
// whatever lies below the depth limit. In both cases the values around it are kept.
TEST_F(EngineTest, CyclesAndDeepNestingStopTheConversion)
{
    const QVariantMap cyclic =
        eval(QStringLiteral("var o = {n: 1, list: []}; o.self = o; o.list.push(o); o")).toVariantMap();
    EXPECT_EQ(cyclic.value(QStringLiteral("n")), QVariant(1.0));
    // value() also returns an invalid QVariant for a missing key, so only contains() shows that
    // the key stayed. This differs from an undefined property, whose key is dropped.
    EXPECT_TRUE(cyclic.contains(QStringLiteral("self")));
    EXPECT_FALSE(cyclic.value(QStringLiteral("self")).isValid());
    EXPECT_EQ(cyclic.value(QStringLiteral("list")).toList(), QVariantList{QVariant()});

    // Self references fanning out would be exponential without the cycle test; this returns at once.
    const QVariant fan =
        eval(QStringLiteral("var f = {}; for (var i = 0; i < 30; ++i) f['k' + i] = f; f")).toVariant();
    // The depth limit alone would not help here: with 30 keys leading back to f, two levels
    // already make 900 values and three make 27000.
    EXPECT_EQ(fan.toMap().size(), 30);

    QVariant deep =
        eval(QStringLiteral("var d = 'bottom'; for (var i = 0; i < 100; ++i) d = [d]; d")).toVariant();
    int levels = 0;
    // Peels off one list per round through its first element and ends at the first value that is
    // no list. That is an invalid QVariant if the conversion was cut short, or the string 'bottom'
    // if it was not.
    while (deep.typeId() == QMetaType::QVariantList) {
        deep = deep.toList().value(0);
        ++levels;
    }
    // The script nests 100 arrays, so this can hold with an invalid innermost value only while the
    // limit is below 100.
    EXPECT_EQ(levels, platform::kMaxConversionDepth);
    EXPECT_FALSE(deep.isValid());
}

TEST_F(EngineTest, NativeValuesConvertToScriptValuesAndBack)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(86400000, Qt::UTC);
    const QVariantMap native{
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), 3},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("name"), QStringLiteral("n")},
        {QStringLiteral("when"), date},
        {QStringLiteral("bytes"), QByteArray("ab")},
        {QStringLiteral("none"), kNull},
        {QStringLiteral("list"), QVariantList{1, QStringList{QStringLiteral("x")}}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("deep"), false}}},
    };
    m_context->globalObject().setProperty(QStringLiteral("v"), native);
    // Joins seven checks into one string, so a failure shows all the answers together. Null is
    // tested with === because typeof null is 'object'.
    const QString types =
        eval(QStringLiteral(
                 "[typeof v.flag, typeof v.count, v.when instanceof Date, v.bytes instanceof Uint8Array,"
                 " v.none === null, Array.isArray(v.list[1]), typeof v.nested.deep].join()"))
            .toString();
    EXPECT_EQ(types, QStringLiteral("boolean,number,true,true,true,true,boolean"));

    // The trip back is not exact in type: script numbers are doubles, so 3 returns as 3.0, and the
    // inner QStringList returns as a plain QVariantList. The other entries must come back as they
    // went in.
    QVariantMap expected = native;
    expected[QStringLiteral("count")] = 3.0;
    expected[QStringLiteral("list")] = QVariantList{1.0, QVariantList{QStringLiteral("x")}};
    EXPECT_EQ(eval(QStringLiteral("v")).toVariantMap(), expected);

    EXPECT_TRUE(m_context->makeValue(QVariant()).isUndefined());
    const JSValue script = eval(QStringLiteral("({tag: 'same'})"));
    // Strict equality of objects is identity, so a new object with the same tag would fail. A
    // JSValue wrapped in a QVariant has to come out as the very same script object.
    EXPECT_TRUE(m_context->makeValue(QVariant::fromValue(script)).isStrictEqual(script));
}

TEST_F(EngineTest, JsonAndPropertyHelpers)
{
    EXPECT_TRUE(m_context->makeFromJSON(QStringLiteral("{bad json")).isEmpty());
    // The doubled backslash leaves the escape for the JSON parser to decode. Writing the value out
    // again gives the character itself, which JSON allows unescaped in a string.
    const JSValue parsed = m_context->makeFromJSON(QStringLiteral("{\"line\": \"a\\u2028b\", \"n\": [1]}"));
    EXPECT_EQ(parsed.property(QStringLiteral("line")).toString(), QStringLiteral("a\u2028b"));
    EXPECT_EQ(parsed.toJSON(), QStringLiteral("{\"line\":\"a\u2028b\",\"n\":[1]}"));

    const JSValue object =
        eval(QStringLiteral("var base = {inherited: 1}; var o = Object.create(base); o.own = 2;"
                            " Object.defineProperty(o, 'hidden', {value: 3}); o"));
    // Properties made by defineProperty are not enumerable unless asked for, so 'hidden' is
    // missing from both lists although hasProperty() finds it. Only propertyNames() follows the
    // prototype to 'inherited'.
    EXPECT_EQ(object.ownKeys(), QStringList{QStringLiteral("own")});
    EXPECT_EQ(object.propertyNames(), (QStringList{QStringLiteral("own"), QStringLiteral("inherited")}));
    EXPECT_TRUE(object.hasProperty(QStringLiteral("hidden")));
    EXPECT_TRUE(object.deleteProperty(QStringLiteral("own")));
    EXPECT_FALSE(object.hasProperty(QStringLiteral("own")));

    // Property reads on primitives go through their objects; on undefined they throw into the slot.
    EXPECT_EQ(m_context->makeString(QStringLiteral("four")).property(QStringLiteral("length")).toDouble(), 4);
    EXPECT_TRUE(m_context->undefinedValue().property(QStringLiteral("x")).isUndefined());
    EXPECT_TRUE(m_context->hasException());
}

} // namespace

// Long ASCII text reaches the engine as 8-bit characters; whatever the width, every text arrives whole,
// as a value and as a script's source (the 8-bit entry point stops at a NUL, so text with one must not
// take it).
TEST_F(EngineTest, LongTextsReachTheEngineWhole)
{
    const QString ascii = QString(3000, QLatin1Char('a')) + QStringLiteral("bc");
    const QString withNul = QString(2000, QLatin1Char('a')) + QChar(0) + QStringLiteral("tail");
    const QString nonAscii = QString(2000, QLatin1Char('a')) + QStringLiteral("\u00e9\u2028\U0001F600");
    for (const QString &text : {ascii, withNul, nonAscii}) {
        SCOPED_TRACE(text.size());
        m_context->globalObject().setProperty(QStringLiteral("t"), m_context->makeString(text));
        // Both sides count UTF-16 units, so the sizes agree even for the emoji, which takes two:
        // 3002, 2005 and 2004 for the three texts.
        EXPECT_EQ(eval(QStringLiteral("t.length")).toInt32(), text.size());
        EXPECT_EQ(eval(QStringLiteral("t")).toString(), text);
        // As source: a comment line as long as the text, then a line that throws, whose number and the
        // string it builds must survive the trip.
        const QString source =
            QStringLiteral("// ") + QString(text).replace(QChar(0x2028), QLatin1Char(' ')) +
            QStringLiteral("\nvar s = '") + QString(1500, QLatin1Char('x')) + QStringLiteral("'; null.f();");
        const JSValue result = eval(source);
        EXPECT_TRUE(result.isUndefined());
        ASSERT_TRUE(m_context->hasException());
        EXPECT_EQ(m_context->exception().property(QStringLiteral("line")).toInt32(), 2);
        m_context->clearException();
        EXPECT_EQ(eval(QStringLiteral("s.length")).toInt32(), 1500);
    }
}
