#include "Platform/foundation/StringFormat.h"

#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace formattest {
struct Temperature {
    int celsius = 0;
};
struct Opaque {
    int value = 0;
};
} // namespace formattest
Q_DECLARE_METATYPE(formattest::Temperature)
Q_DECLARE_METATYPE(formattest::Opaque)

namespace {

struct FormatCase {
    const char *name;
    QString format;
    QVariantList args;
    QString expected;
};

std::ostream &operator<<(std::ostream &os, const FormatCase &c)
{
    return os << c.name;
}

QVariant dateTime(int y, int mo, int d, int h, int mi, int s, int offsetSeconds)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, offsetSeconds);
}

const FormatCase kCases[] = {
    // Literal text and percent signs.
    {"plain", "abc", {}, "abc"},
    {"escaped percent", "100%%", {}, "100%"},
    {"percent at the end", "50%", {}, "50%"},
    {"unfinished specifier", "a %5", {}, "a %5"},
    {"unknown conversion reads no argument", "%k %@", {"x"}, "%k x"},
    {"non-Latin text", QString::fromUtf8("é %@ ✓"), {QString::fromUtf8("ü")}, QString::fromUtf8("é ü ✓")},
    // Signed integers, flags, width.
    {"d", "%d", {42}, "42"},
    {"i negative", "%i", {-7}, "-7"},
    {"zero padded", "%05d", {42}, "00042"},
    {"left aligned", "%-4d|", {7}, "7   |"},
    {"plus flag", "%+d", {5}, "+5"},
    {"space flag", "% d", {5}, " 5"},
    {"precision on integer", "%.3d", {7}, "007"},
    {"d of 64-bit keeps all bits", "%d", {qint64(5000000000)}, "5000000000"},
    {"ld", "%ld", {qint64(-5000000000)}, "-5000000000"},
    {"lld", "%lld", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
    {"qd", "%qd", {qint64(123)}, "123"},
    {"td", "%td", {qint64(-3)}, "-3"},
    {"hd truncates", "%hd", {70000}, "4464"},
    {"hhd truncates", "%hhd", {300}, "44"},
    // Unsigned conversions.
    {"u", "%u", {42u}, "42"},
    {"u of int -1 is 32-bit", "%u", {-1}, "4294967295"},
    {"lu of int -1 is 64-bit", "%lu", {-1}, "18446744073709551615"},
    {"zu", "%zu", {std::numeric_limits<quint64>::max()}, "18446744073709551615"},
    {"ju", "%ju", {quint64(7)}, "7"},
    {"hhu", "%hhu", {-1}, "255"},
    {"hu", "%hu", {-1}, "65535"},
    {"x", "%x", {255}, "ff"},
    {"x of int -1", "%x", {-1}, "ffffffff"},
    {"llx of qint64 -1", "%llx", {qint64(-1)}, "ffffffffffffffff"},
    {"X alternate", "%#X", {255}, "0XFF"},
    {"x zero padded", "%08x", {0xbeef}, "0000beef"},
    {"o", "%o", {8}, "10"},
    {"o alternate", "%#o", {8}, "010"},
    // Floating point.
    {"f", "%f", {3.14159}, "3.141590"},
    {"f precision", "%.2f", {3.14159}, "3.14"},
    {"f width and precision", "%8.3f|", {3.14159}, "   3.142|"},
    {"f zero precision", "%.f", {2.5}, "2"},
    {"F infinity", "%F", {std::numeric_limits<double>::infinity()}, "INF"},
    {"e", "%e", {12345.678}, "1.234568e+04"},
    {"E", "%E", {12345.678}, "1.234568E+04"},
    {"g", "%g", {0.0001}, "0.0001"},
    {"G", "%G", {1e-10}, "1E-10"},
    {"Lf", "%Lf", {1.5}, "1.500000"},
    {"lf", "%lf", {1.5}, "1.500000"},
    {"a", "%a", {1.0}, "0x1p+0"},
    // C strings and characters.
    {"s", "%s", {"hi"}, "hi"},
    {"s width", "%5s|", {"hi"}, "   hi|"},
    {"s left", "%-5s|", {"hi"}, "hi   |"},
    {"s precision", "%.2s", {"hello"}, "he"},
    {"S", "%S", {"wide"}, "wide"},
    {"s of data", "%s", {QByteArray("bytes")}, "bytes"},
    {"c of a number", "%c", {int('A')}, "A"},
    {"c of a char", "%c", {QVariant::fromValue('q')}, "q"},
    {"c width", "%3c", {int('A')}, "  A"},
    {"c is one byte", "%c", {0x141}, "A"},
    {"c of a QChar", "%c", {QChar(u'Z')}, "Z"},
    {"c of zero adds nothing", "[%c]", {0}, "[]"},
    {"C", "%C", {0x263A}, QString::fromUtf8("☺")},
    {"lc", "%lc", {0x263A}, QString::fromUtf8("☺")},
    // Objects.
    {"@ string", "%@", {"text"}, "text"},
    {"@ empty string", "[%@]", {""}, "[]"},
    {"@ null string", "%@", {QString()}, "(null)"},
    {"@ invalid", "%@", {QVariant()}, "(null)"},
    {"@ nullptr", "%@", {QVariant::fromValue(nullptr)}, "(null)"},
    {"@ int", "%@", {42}, "42"},
    {"@ negative 64-bit", "%@", {qint64(-5000000000)}, "-5000000000"},
    {"@ unsigned", "%@", {std::numeric_limits<quint64>::max()}, "18446744073709551615"},
    {"@ double shortest", "%@", {0.1}, "0.1"},
    {"@ whole double", "%@", {1.0}, "1"},
    {"@ double", "%@", {3.25}, "3.25"},
    {"@ float shortest", "%@", {0.1f}, "0.1"},
    {"@ true", "%@", {true}, "1"},
    {"@ false", "%@", {false}, "0"},
    {"@ width", "%6@|", {"ab"}, "    ab|"},
    {"@ left width", "%-6@|", {"ab"}, "ab    |"},
    {"@ precision", "%.3@", {"abcdef"}, "abc"},
    {"@ list", "%@", {QVariantList{1, "a"}}, "(\n    1,\n    a\n)"},
    {"@ empty list", "%@", {QVariantList{}}, "(\n)"},
    {"@ string list", "%@", {QStringList{"x", "y"}}, "(\n    x,\n    y\n)"},
    {"@ nested list",
     "%@",
     {QVariantList{1, QVariantList{2, 3}}},
     "(\n    1,\n        (\n        2,\n        3\n    )\n)"},
    {"@ map", "%@", {QVariantMap{{"b", 2}, {"a", "x"}}}, "{\n    a = x;\n    b = 2;\n}"},
    {"@ empty map", "%@", {QVariantMap{}}, "{\n}"},
    {"@ nested map",
     "%@",
     {QVariantMap{{"b", QVariantMap{{"c", 2}}}, {"l", QVariantList{1}}}},
     "{\n    b =     {\n        c = 2;\n    };\n    l =     (\n        1\n    );\n}"},
    {"@ map in list",
     "%@",
     {QVariantList{QVariantMap{{"k", "v"}}}},
     "(\n        {\n        k = v;\n    }\n)"},
    {"@ data", "%@", {QByteArray("\x01\xab\x00", 3)}, "{length = 3, bytes = 0x01ab00}"},
    {"@ empty data", "%@", {QByteArray("")}, "{length = 0, bytes = 0x}"},
    {"@ null data", "%@", {QByteArray()}, "(null)"},
    {"@ UTC date", "%@", {dateTime(2024, 1, 2, 3, 4, 5, 0)}, "2024-01-02 03:04:05 +0000"},
    {"@ date with offset shown in UTC",
     "%@",
     {dateTime(2024, 1, 2, 0, 30, 0, 3600)},
     "2024-01-01 23:30:00 +0000"},
    {"@ invalid date", "%@", {QDateTime()}, "(null)"},
    {"@ url", "%@", {QUrl("https://example.com/a b?q=1")}, "https://example.com/a%20b?q=1"},
    {"@ file url", "%@", {QUrl::fromLocalFile("/tmp/x y")}, "file:///tmp/x%20y"},
    {"@ empty url", "%@", {QUrl()}, "(null)"},
    {"@ error",
     "%@",
     {QVariant::fromValue(KesError::make("TestDomain", 3))},
     "Error Domain=TestDomain Code=3 \"The operation couldn't be completed. (TestDomain error 3.)\""},
    {"@ null error", "%@", {QVariant::fromValue(KesErrorPtr())}, "(null)"},
    {"@ registered converter", "%@", {QVariant::fromValue(formattest::Temperature{21})}, "21 °C"},
    {"@ no converter gives the type name",
     "%@",
     {QVariant::fromValue(formattest::Opaque{1})},
     "formattest::Opaque"},
    // Positional arguments and '*'.
    {"positional reorder", "%2$@ %1$@", {"a", "b"}, "b a"},
    {"positional reuse", "%1$d-%1$d", {5}, "5-5"},
    {"positional with flags", "%2$05.1f|%1$s", {"s", 2.25}, "002.2|s"},
    {"positional beyond the arguments", "%3$d %3$@", {1}, "0 (null)"},
    {"positional zero", "%0$@", {"a"}, "(null)"},
    {"star width", "%*d", {5, 42}, "   42"},
    {"negative star width aligns left", "%*d|", {-5, 42}, "42   |"},
    {"star precision", "%.*f", {2, 3.14159}, "3.14"},
    {"negative star precision is none", "%.*f", {-1, 1.5}, "1.500000"},
    {"star on a string", "%*@|", {4, "ab"}, "  ab|"},
    {"positional star", "%2$*1$d", {4, 7}, "   7"},
    // Missing arguments.
    {"missing object", "%@", {}, "(null)"},
    {"missing integer", "%d", {}, "0"},
    {"missing unsigned", "%x", {}, "0"},
    {"missing double", "%.1f", {}, "0.0"},
    {"missing string", "%s", {}, "(null)"},
    {"missing character", "[%c]", {}, "[]"},
    {"second argument missing", "%@ and %@", {"a"}, "a and (null)"},
    {"extra arguments ignored", "%@", {"a", "b"}, "a"},
    // Arguments of another kind.
    {"d of a numeric string", "%d", {"12abc"}, "12"},
    {"d of a padded negative string", "%d", {"  -3"}, "-3"},
    {"d of a non-numeric string", "%d", {"abc"}, "0"},
    {"d of a double truncates", "%d", {2.9}, "2"},
    {"d of a negative double", "%d", {-2.9}, "-2"},
    {"d of NaN", "%d", {std::nan("")}, "0"},
    {"d of a bool", "%d", {true}, "1"},
    {"d of a list", "%d", {QVariantList{1}}, "0"},
    {"d of an error", "%d", {QVariant::fromValue(KesError::make("D", 1))}, "0"},
    {"x of a numeric string", "%x", {"255"}, "ff"},
    {"f of an int", "%f", {3}, "3.000000"},
    {"f of a numeric string", "%.1f", {"2.5x"}, "2.5"},
    {"f of a bool", "%.0f", {true}, "1"},
    {"s of a number", "%s", {42}, "42"},
    {"s of a null string", "%s", {QString()}, "(null)"},
    {"c of a string takes its first character", "%c", {"xyz"}, "x"},
    // The arguments' own percent signs are never read as specifiers.
    {"percent in an object argument", "%@", {"100%d %@"}, "100%d %@"},
    {"percent in a string argument", "%s|%d", {"%d", 1}, "%d|1"},
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {
public:
    static void SetUpTestSuite()
    {
        QMetaType::registerConverter<formattest::Temperature, QString>([](const formattest::Temperature &t) {
            return QString::number(t.celsius) + QString::fromUtf8(" °C");
        });
    }
};

TEST_P(FormatTable, Expands)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(platform::formatString(c.format, c.args).toStdString(), c.expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Specifiers, FormatTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(StringFormat, NullFormatGivesNullAndEmptyFormatGivesEmpty)
{
    EXPECT_TRUE(platform::formatString(QString(), {1}).isNull());
    const QString empty = platform::formatString(QStringLiteral(""), {});
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

enum class Shade { Light = 2, Dark = 7 };

TEST(StringFormat, VariadicFormConvertsCallerTypes)
{
    const char *text = "c-string";
    const char *nullText = nullptr;
    const long big = 5000000000L;
    const unsigned long huge = 18446744073709551615UL;
    EXPECT_EQ(platform::format("%s|%@|%@|%@", text, nullText, std::string("std"), nullptr),
              QStringLiteral("c-string|(null)|std|(null)"));
    EXPECT_EQ(platform::format("%ld %lu %d", big, huge, Shade::Dark),
              QStringLiteral("5000000000 18446744073709551615 7"));
    EXPECT_EQ(platform::format("%@", KesError::make("D", 2, {{KesLocalizedDescriptionKey, "Broken"}})),
              QStringLiteral("Error Domain=D Code=2 \"Broken\" UserInfo={NSLocalizedDescription=Broken}"));
    EXPECT_EQ(platform::format("%@ %.1f %c", QStringLiteral("q"), 0.25f, 'z'), QStringLiteral("q 0.2 z"));
}

// QCoreApplication adopts the environment's locale; messages must not pick up its decimal comma.
TEST(StringFormat, NumbersIgnoreTheProcessLocale)
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const QString text = platform::formatString("%.2f %g %d", {2.5, 1.25, "3"});
    const QString parsed = platform::formatString("%.1f", {"2.5"});
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, QStringLiteral("2.50 1.25 3"));
    EXPECT_EQ(parsed, QStringLiteral("2.5"));
}

} // namespace
