/*
 * Feeds text to OpenStepPropertyList::fromText and checks the QVariant tree that comes back, or,
 * for bad text, that the value is invalid and an error is set. The valid inputs come as a table
 * from validCases and are compared by expectSame, which walks both trees together. describe
 * renders a tree as text for the failure messages. The last test covers the nesting limit, on both
 * sides of it.
 */
#include "Platform/plist/OpenStepPropertyList.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

using platform::OpenStepPropertyList;

namespace {

// Recurses through arrays and dictionaries and keeps the type of each leaf visible: strings are
// quoted, data is hex in angle brackets, and other types show as "?" with their type name. An
// array of the string a and the bytes 0f bd becomes ("a", <0fbd>), so a mismatch between text and
// data can be read from the message.
QString describe(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts.append(describe(element));
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            parts.append(it.key() + QStringLiteral(" = ") + describe(it.value()));
        return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
    }
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<") + QString::fromLatin1(value.toByteArray().toHex()) + QStringLiteral(">");
    if (value.typeId() == QMetaType::QString)
        return QStringLiteral("\"") + value.toString() + QStringLiteral("\"");
    return QStringLiteral("?") + QString::fromLatin1(value.metaType().name());
}

// Exact: types must match as well as contents ("12" must stay a string, data must stay data).
void expectSame(const QVariant &expected, const QVariant &actual)
{
    // A failed ASSERT leaves only this call, so the caller's loop still compares the remaining
    // elements. Past this line both values have the same type, and testing expected alone is
    // enough to choose the branch.
    ASSERT_EQ(expected.metaType(), actual.metaType())
        << "expected " << describe(expected).toStdString() << ", got " << describe(actual).toStdString();
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        ASSERT_EQ(e.size(), a.size()) << describe(actual).toStdString();
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSame(e.at(i), a.at(i));
    } else if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // Keys are compared first, so a.value() below cannot quietly return an invalid value for a
        // missing key.
        ASSERT_EQ(e.keys(), a.keys()) << describe(actual).toStdString();
        for (auto it = e.constBegin(); it != e.constEnd(); ++it)
            expectSame(it.value(), a.value(it.key()));
    } else {
        EXPECT_EQ(expected, actual) << "expected " << describe(expected).toStdString() << ", got "
                                    << describe(actual).toStdString();
    }
}

struct ValidCase {
    const char *name;
    // Bytes rather than a QString, so that a case can hold a byte-order mark, UTF-16 or broken
    // UTF-8.
    QByteArray text;
    QVariant expected;
};

QVariant str(const char *utf8)
{
    return QVariant(QString::fromUtf8(utf8));
}

std::vector<ValidCase> validCases()
{
    // The escape cases fix where an escape ends. \U takes four hex digits at most, so \U00411 is
    // U+0041 followed by "1", giving A1; octal takes three, so \1011 is A1 too. \351 is 233, that
    // is U+00E9, or C3 A9 in UTF-8. A backslash before a letter with no special meaning yields the
    // letter, as \z does. The UTF-16 case passes its length, 14 (two bytes of mark and six units),
    // because its NUL bytes would otherwise end the literal.
    return {
        {"dictionary", "{ a = b; }", QVariantMap{{"a", str("b")}}},
        {"no numbers or booleans", "{ n = 12; yes = YES; pi = 3.14; }",
         QVariantMap{{"n", str("12")}, {"yes", str("YES")}, {"pi", str("3.14")}}},
        {"quoted keys and values", "{ \"key with space\" = \"two words\"; 'single' = 'say \"hi\"'; }",
         QVariantMap{{"key with space", str("two words")}, {"single", str("say \"hi\"")}}},
        {"nested", "{ list = (a, \"b c\", (d), {}); sub = { x = y; }; }",
         QVariantMap{{"list", QVariantList{str("a"), str("b c"), QVariantList{str("d")}, QVariantMap{}}},
                     {"sub", QVariantMap{{"x", str("y")}}}}},
        {"trailing comma", "( a, b, )", QVariantList{str("a"), str("b")}},
        {"empty array", "( )", QVariantList{}},
        {"empty dictionary", "{}", QVariantMap{}},
        {"empty string", "\"\"", str("")},
        {"data", "<0fbd 7769\n AB>", QVariant(QByteArray::fromHex("0fbd7769ab"))},
        {"empty data", "<>", QVariant(QByteArray(""))},
        {"escapes", R"("a\nb\t\"q\"\\ \U00e9 \101\7 \a\b\f\r\v\z")",
         str("a\nb\t\"q\"\\ \xc3\xa9 A\x07 \x07\x08\x0c\x0d\x0bz")},
        {"unicode escape stops after four digits", R"("\U00411")", str("A1")},
        {"surrogate pair escape", R"("\UD83D\UDE00")", str("\xf0\x9f\x98\x80")},
        {"octal stops after three digits", R"("\1011")", str("A1")},
        {"octal above 127 is Latin-1", R"("\351")", str("\xc3\xa9")},
        {"raw UTF-8 and a line break inside quotes", "\"caf\xc3\xa9\nnext\"", str("caf\xc3\xa9\nnext")},
        {"unquoted punctuation", "/usr/local-bin:$PATH+x_1.0", str("/usr/local-bin:$PATH+x_1.0")},
        {"comments", "// lead\n{ /* a */ k = /* b */ v; // tail\n } /* end */", QVariantMap{{"k", str("v")}}},
        {"later duplicate wins", "{ k = first; k = second; }", QVariantMap{{"k", str("second")}}},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf{ k = v; }", QVariantMap{{"k", str("v")}}},
        {"UTF-16 with byte-order mark", QByteArray("\xff\xfe{\0k\0=\0v\0;\0}\0", 14),
         QVariantMap{{"k", str("v")}}},
    };
}

TEST(OpenStepPropertyListTest, ParsesEveryConstruct)
{
    for (const ValidCase &c : validCases()) {
        SCOPED_TRACE(c.name);
        KesErrorPtr error;
        const QVariant value = OpenStepPropertyList::fromText(c.text, &error);
        // The message is evaluated only when the check fails, that is when error is set, so a null
        // error is not dereferenced.
        EXPECT_FALSE(error) << error->localizedDescription().toStdString();
        expectSame(c.expected, value);
    }
}

TEST(OpenStepPropertyListTest, RejectsMalformedText)
{
    // Some cases sit just past a limit: octal 777 is 511, above the 255 that 377 stands for, and
    // the byte C3 needs a continuation byte after it, which 28 is not. In "second value" the first
    // value is complete, so the parser must also look at what follows it.
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"empty", ""},
        {"only a comment", "  // nothing here\n"},
        {"missing semicolon", "{ a = b }"},
        {"missing equals sign", "{ a b; }"},
        {"missing value", "{ a = ; }"},
        {"array key", "{ (a) = b; }"},
        {"missing comma", "( a b )"},
        {"two commas", "( a,, b )"},
        {"unterminated array", "( a, "},
        {"unterminated dictionary", "{ a = b;"},
        {"unterminated string", "\"abc"},
        {"unterminated string after a backslash", "\"abc\\"},
        {"odd hex digits", "<0fb>"},
        {"bad hex digit", "<0g>"},
        {"unterminated data", "<0f"},
        {"unterminated comment", "{ a = b; } /* never closed"},
        {"second value", "{ a = b; } extra"},
        {"stray character", "= b"},
        {"character outside the unquoted set", "{ a = b#c; }"},
        {"unicode escape without digits", R"("\Uzz")"},
        {"octal escape above 377", R"("\777")"},
        {"invalid UTF-8", "\"\xc3\x28\""},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        KesErrorPtr error;
        const QVariant value = OpenStepPropertyList::fromText(text, &error);
        EXPECT_FALSE(value.isValid()) << describe(value).toStdString();
        // ASSERT rather than EXPECT, since the next line dereferences the error.
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }
}

TEST(OpenStepPropertyListTest, ErrorNamesTheLine)
{
    KesErrorPtr error;
    EXPECT_FALSE(OpenStepPropertyList::fromText("{\n  a = b;\n  c d;\n}", &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("line 3")))
        << error->localizedDescription().toStdString();
}

TEST(OpenStepPropertyListTest, NestingIsBoundedWithoutExhaustingTheStack)
{
    constexpr int kAllowedDepth = 512;
    // nested(3) gives "((()))": arrays that each hold one array, with an empty one in the middle.
    const auto nested = [](int depth) {
        return QByteArray(depth, '(') + QByteArray(depth, ')');
    };

    QVariant value = OpenStepPropertyList::fromText(nested(kAllowedDepth));
    ASSERT_EQ(value.typeId(), QMetaType::QVariantList);
    int depth = 0;
    // Each step goes one array further in and stops at the empty one, so 512 levels take 511
    // steps.
    for (; value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty(); ++depth)
        value = value.toList().first();
    EXPECT_EQ(depth, kAllowedDepth - 1); // the innermost array is empty

    KesErrorPtr error;
    // One level more than allowed: the brackets still balance, so depth is the sole reason to
    // refuse this text.
    EXPECT_FALSE(OpenStepPropertyList::fromText(nested(kAllowedDepth + 1), &error).isValid());
    EXPECT_TRUE(error);
    // A million opening brackets that are never closed are malformed at any limit; what matters is
    // that the call returns instead of recursing until the stack runs out.
    EXPECT_FALSE(OpenStepPropertyList::fromText(QByteArray(1'000'000, '(')).isValid());
}

} // namespace
