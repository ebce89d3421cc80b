/*
 * Checks the conversion of QVariant trees to property lists and back, in XML and in binary form.
 * The parameterised tests send values through toData and fromData once per format and compare type
 * as well as content. Damaged and oversized binary lists are put together byte by byte by small
 * helpers here, which follow the binary layout: header, objects, offset table, trailer. The rest
 * pins down limits on nesting, number of values and dates, and requires an error wherever reading
 * or writing is refused.
 */
#include "Platform/plist/PropertyList.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using platform::PropertyList;

namespace {

// Built in UTC so that the expected dates do not depend on the time zone of the machine.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), QTimeZone::utc());
}

QVariant roundTrip(const QVariant &value, PropertyList::Format format)
{
    KesErrorPtr error;
    const QByteArray data = PropertyList::toData(value, format, &error);
    EXPECT_FALSE(error) << error->localizedDescription().toStdString();
    EXPECT_FALSE(data.isEmpty());
    // The format is not passed on: fromData has to recognise it from the bytes, so each round trip
    // tests that as well.
    const QVariant back = PropertyList::fromData(data, &error);
    EXPECT_FALSE(error) << error->localizedDescription().toStdString();
    return back;
}

// Exact comparison: QVariant's own operator== treats 1 and true, or 1 and 1.0, as equal.
void expectSame(const QVariant &expected, const QVariant &actual)
{
    ASSERT_EQ(expected.metaType(), actual.metaType())
        << expected.metaType().name() << " vs " << actual.metaType().name();
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList();
        const QVariantList a = actual.toList();
        ASSERT_EQ(e.size(), a.size());
        for (qsizetype i = 0; i < e.size(); ++i) {
            // Traces pile up through the recursion, so a failure prints the path of indexes and
            // keys down to the value that differs.
            SCOPED_TRACE(i);
            expectSame(e.at(i), a.at(i));
        }
    } else if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap();
        const QVariantMap a = actual.toMap();
        // With equal key lists, the lookup in a below finds an entry for each key of e.
        ASSERT_EQ(e.keys(), a.keys());
        for (auto it = e.constBegin(); it != e.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            expectSame(it.value(), a.value(it.key()));
        }
    } else {
        EXPECT_EQ(expected, actual);
    }
}

/// A binary property list of the given objects (object 0 at the top), with one-byte offsets and references.
QByteArray binaryList(const QList<QByteArray> &objects)
{
    // The header takes 8 bytes, so object 0 starts at offset 8, and each offset is noted before
    // its object is appended. A two-byte array followed by a nine-byte date gives offsets 8 and 10
    // and a table at 19. Offsets are stored in one byte, so the header and objects together must
    // stay below 256 bytes.
    QByteArray data("bplist00");
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        offsets.append(char(data.size()));
        data.append(object);
    }
    const qsizetype table = data.size();
    data.append(offsets);
    QByteArray trailer(32, '\0');
    // Bytes 6 and 7 are the widths of an offset and of a reference. Three big-endian 64-bit
    // numbers follow: object count, top object and table offset. Only the lowest byte of the count
    // (15) and of the table offset (31) is set; the top object stays 0.
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(objects.size());
    trailer[31] = char(table);
    return data + trailer;
}

/// A UTF-16 string object of the units (big-endian).
QByteArray utf16Object(const QList<quint16> &units)
{
    // The low four bits of the marker hold the number of units, so this works for up to 14; 15
    // would mean that the count follows separately. The units 'a', 0, 'b' become 63 00 61 00 00 00
    // 62.
    QByteArray object(1, char(0x60 | units.size()));
    for (quint16 unit : units)
        object.append(char(unit >> 8)).append(char(unit & 0xff));
    return object;
}

struct RoundTripCase {
    const char *name;
    QVariant value;
};

class PropertyListRoundTrip : public ::testing::TestWithParam<PropertyList::Format> {};

TEST_P(PropertyListRoundTrip, EveryTypeComesBackAsItWent)
{
    // Integers are spelled as qint64 because that is the type the reader returns, and expectSame
    // rejects a plain int of the same value.
    const QVariantMap nested{
        {QStringLiteral("list"),
         QVariantList{QVariant::fromValue<qint64>(1), QStringLiteral("two"), QVariantList{}, QVariantMap{}}},
        {QStringLiteral("map"),
         QVariantMap{{QStringLiteral("deeper"), QVariantMap{{QStringLiteral("flag"), false}}}}},
        {QString(), QStringLiteral("empty key")},
    };
    // The values sit where a conversion could lose something: both ends of int64, a number that
    // needs more than 32 bits, reals near the ends of the exponent range, and text that XML has to
    // escape. The data case gives its length because its first byte is NUL.
    const RoundTripCase cases[] = {
        {"true", QVariant(true)},
        {"false", QVariant(false)},
        {"zero", QVariant::fromValue<qint64>(0)},
        {"negative", QVariant::fromValue<qint64>(-42)},
        {"int64 min", QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {"int64 max", QVariant::fromValue(std::numeric_limits<qint64>::max())},
        {"above 32 bits", QVariant::fromValue<qint64>(-(qint64(1) << 40) - 3)},
        {"real", QVariant(0.1)},
        {"negative tiny real", QVariant(-2.5e-300)},
        {"huge real", QVariant(1.7976931348623157e308)},
        {"string", QVariant(QStringLiteral("plain"))},
        {"empty string", QVariant(QString(QLatin1String("")))},
        {"non-ASCII string", QVariant(QStringLiteral(u"Grüße — 日本語 😀"))},
        {"markup characters", QVariant(QStringLiteral("<a href=\"x\">&amp;</a> ]]>"))},
        {"whitespace kept", QVariant(QStringLiteral("  \tline\nnext  "))},
        {"data", QVariant(QByteArray("\x00\x01\xff\xfe binary", 12))},
        {"empty data", QVariant(QByteArray(""))},
        {"date", QVariant(utc(2023, 6, 15, 12, 34, 56))},
        {"date before 2001", QVariant(utc(1970, 1, 1, 0, 0, 1))},
        {"reference date", QVariant(utc(2001, 1, 1, 0, 0, 0))},
        {"empty array", QVariant(QVariantList{})},
        {"empty dictionary", QVariant(QVariantMap{})},
        {"nested", QVariant(nested)},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.value, roundTrip(c.value, GetParam()));
    }
}

TEST_P(PropertyListRoundTrip, DatesKeepTheSecondEvenWithAFraction)
{
    // A fraction must not move the second, also before 2001 where libplist truncates towards zero.
    for (const QDateTime &date :
         {utc(2030, 3, 4, 5, 6, 7, 999), utc(1999, 12, 31, 23, 59, 58, 500), utc(1950, 7, 1, 10, 0, 0, 1)}) {
        SCOPED_TRACE(date.toString(Qt::ISODateWithMs).toStdString());
        const QDateTime back = roundTrip(date, GetParam()).toDateTime();
        EXPECT_EQ(back.timeSpec(), Qt::UTC);
        // Dates count from 2001, so earlier ones are negative. 1999-12-31 23:59:58.500 is
        // -31622401.5 seconds; cutting that towards zero gives -31622401, which is 23:59:59, a
        // second too late. The expected value drops the milliseconds from the clock time instead
        // and stays at :58.
        const QDateTime wholeSecond = date.addMSecs(-date.time().msec());
        // The XML form carries whole seconds only, while the binary form stores a double and keeps
        // the milliseconds.
        if (GetParam() == PropertyList::Format::Xml)
            EXPECT_EQ(back, wholeSecond);
        else
            EXPECT_EQ(back, date);
    }
}

TEST_P(PropertyListRoundTrip, WiderInputTypesAreNormalised)
{
    const QVariantHash hash{{QStringLiteral("k"), 3}};
    // Reading yields one type per kind of value, so in and out differ on purpose: integers widen
    // to qint64, float to double, and the string list and the hash become a QVariantList and a
    // QVariantMap. 4000000000 does not fit a signed 32-bit integer, so going through int would
    // turn it negative.
    const struct {
        const char *name;
        QVariant in;
        QVariant out;
    } cases[] = {
        {"int", QVariant(int(-7)), QVariant::fromValue<qint64>(-7)},
        {"uint", QVariant(uint(4000000000u)), QVariant::fromValue<qint64>(4000000000)},
        {"quint64 at the limit", QVariant::fromValue<quint64>(std::numeric_limits<qint64>::max()),
         QVariant::fromValue(std::numeric_limits<qint64>::max())},
        {"float", QVariant(1.5f), QVariant(1.5)},
        {"string list", QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
         QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")})},
        {"hash", QVariant(hash),
         QVariant(QVariantMap{{QStringLiteral("k"), QVariant::fromValue<qint64>(3)}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.out, roundTrip(c.in, GetParam()));
    }
}

// Runs each TEST_P above once per format; the lambda supplies the suffix of the test name, as in
// EveryTypeComesBackAsItWent/Xml.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         ::testing::Values(PropertyList::Format::Xml, PropertyList::Format::Binary),
                         [](const auto &info) {
                             return info.param == PropertyList::Format::Xml ? "Xml" : "Binary";
                         });

TEST(PropertyList, FormatsAreToldApartByTheirBytes)
{
    const QVariantMap value{{QStringLiteral("k"), QStringLiteral("v")}};
    const QByteArray xml = PropertyList::toData(value, PropertyList::Format::Xml);
    const QByteArray binary = PropertyList::toData(value, PropertyList::Format::Binary);
    EXPECT_TRUE(xml.startsWith("<?xml"));
    EXPECT_TRUE(binary.startsWith("bplist00"));
    EXPECT_EQ(PropertyList::fromData(xml), value);
    EXPECT_EQ(PropertyList::fromData(binary), value);
}

TEST(PropertyList, MalformedDataGivesAnError)
{
    // A binary list ends in a 32-byte trailer. Dropping 6 bytes cuts into it, while left(size -
    // 32) keeps the objects and offsets intact and replaces the trailer alone with FF bytes.
    const QByteArray good = PropertyList::toData(QVariantMap{{QStringLiteral("key"), QVariantList{1, 2, 3}}},
                                                 PropertyList::Format::Binary);
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a property list", QByteArray("hello, world")},
        {"unterminated XML", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"
                                        "<integer>1</integer>")},
        {"mismatched XML tags", QByteArray("<plist version=\"1.0\"><array><string>x</array></plist>")},
        {"binary magic only", QByteArray("bplist00")},
        {"truncated binary", good.left(good.size() - 6)},
        {"binary with a broken trailer", good.left(good.size() - 32) + QByteArray(32, '\xff')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KesErrorPtr error;
        EXPECT_FALSE(PropertyList::fromData(c.data, &error).isValid());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), QStringLiteral("KestrixErrorDomain"));
        EXPECT_FALSE(error->userInfo().value(KesLocalizedDescriptionKey).toString().isEmpty());
    }
}

TEST(PropertyList, NulInsideAStringIsDamagedData)
{
    // libplist keeps such a string cut short at the NUL but with its full length, and its key getter
    // asserts on it; XML allows no NUL at all. Each must be an error, never an abort.
    const QByteArray one("\x10\x07", 2);
    // d1 is a dictionary with one pair, here key object 1 and value object 2; a1 in the next line
    // is an array of one element, object 1. Object 0 is the top, so the lists below must put their
    // objects in this order.
    const QByteArray dictionary("\xd1\x01\x02", 3);
    const QByteArray array("\xa1\x01", 2);
    // 0x6f: the unit count follows as an integer object (0x10: one byte).
    const QByteArray longCountKey("\x6f\x10\x03\x00"
                                  "a\x00\x00\x00"
                                  "b",
                                  9);
    // The XML case states its length of 64 bytes, since otherwise the literal would end at the NUL
    // after "a".
    const struct {
        const char *name;
        QByteArray data;
    } damaged[] = {
        {"XML string", QByteArray("<plist version=\"1.0\"><array><string>a\0b</string></array></plist>", 64)},
        {"binary key", binaryList({dictionary, utf16Object({'a', 0, 'b'}), one})},
        {"binary string", binaryList({array, utf16Object({0, 'a'})})},
        {"binary key with a long count", binaryList({dictionary, longCountKey, one})},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        KesErrorPtr error;
        EXPECT_FALSE(PropertyList::fromData(c.data, &error).isValid());
        EXPECT_TRUE(error);
    }
    // The same shapes without the NUL read as they are.
    EXPECT_EQ(PropertyList::fromData(binaryList({dictionary, utf16Object({'a', 0x20ac}), one})),
              (QVariantMap{{QStringLiteral("a\u20ac"), qint64(7)}}));
    // d83d and de00 are a surrogate pair and must come back as the single character U+1F600.
    EXPECT_EQ(PropertyList::fromData(binaryList({array, utf16Object({0xd83d, 0xde00})})),
              (QVariantList{QStringLiteral("\U0001f600")}));
}

// A 32-bit number in big-endian order.
QByteArray be32(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
    return QByteArray(bytes, 4);
}

// Arrays inside one another, depth of them, the innermost holding the integer 1; offsets and references
// four bytes wide.
QByteArray nestedBinaryArrays(int depth)
{
    QByteArray data("bplist00");
    QByteArray offsets;
    // Array i holds one reference, to object i + 1, and takes 5 bytes: the marker a1 and a
    // four-byte reference. With depth 2 the objects start at 8, 13 and 18, and the table at 20.
    for (int i = 0; i < depth; ++i) {
        offsets += be32(quint32(data.size()));
        data += char(0xa1) + be32(quint32(i + 1));
    }
    offsets += be32(quint32(data.size()));
    data += QByteArray("\x10\x01", 2);
    const quint32 table = quint32(data.size());
    data += offsets;
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    // Count and table offset are 64-bit fields at 8 and 24; writing at 12 and 28 fills their low
    // halves. The count is depth + 1 because the integer is an object too.
    trailer.replace(12, 4, be32(quint32(depth + 1)));
    trailer.replace(28, 4, be32(table));
    return data + trailer;
}

QByteArray nestedXmlArrays(int depth)
{
    return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) + "<integer>1</integer>" +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

TEST(PropertyList, NestingIsBoundedWithoutExhaustingTheStack)
{
    // Deep nesting overflowed the stack while the tree was converted (and, deeper still, inside libplist,
    // which builds and frees its tree recursively); binary nesting also took libplist minutes.
    for (const auto &[name, make] :
         {std::pair{"XML", &nestedXmlArrays}, std::pair{"binary", &nestedBinaryArrays}}) {
        SCOPED_TRACE(name);
        // Wrapped a hundred times, this is the tree that both builders describe for a depth of
        // 100.
        QVariant inner = qint64(1);
        for (int i = 0; i < 100; ++i)
            inner = QVariantList{inner};
        EXPECT_EQ(PropertyList::fromData(make(100)), inner) << "ordinary depths read as they are";
        // Depth 100 has to be read and 600 refused, so the limit lies between them. The larger
        // depths check that the refusal comes before any recursion as deep as the input.
        for (const int depth : {600, 30000, 300000}) {
            SCOPED_TRACE(depth);
            KesErrorPtr error;
            EXPECT_FALSE(PropertyList::fromData(make(depth), &error).isValid());
            ASSERT_TRUE(error);
            // Pins the reason, since a list refused for some other fault would also give an
            // invalid value and an error.
            EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("nested too deeply")));
        }
    }
}

TEST(PropertyList, ObjectsReferredToOftenAreBounded)
{
    // Arrays that each hold the next one twice: a few hundred bytes that libplist, copying an object for
    // every reference, expanded to 2^levels values (minutes, then out of memory).
    const auto doubling = [](int levels) {
        // Borrowed for its header and trailer: the number of objects and the field widths stay the
        // same, so only the objects, their offsets and the table's position are new.
        QByteArray data = nestedBinaryArrays(levels);
        QByteArray objects = data.left(8);
        QByteArray offsets;
        for (int i = 0; i < levels; ++i) {
            offsets += be32(quint32(objects.size()));
            // a2 is an array of two elements, both pointing to the next object. Each array now
            // takes 9 bytes instead of 5, so the offsets have to be worked out again: with two
            // levels they are 8, 17 and 26, and the table starts at 28.
            objects += char(0xa2) + be32(quint32(i + 1)) + be32(quint32(i + 1));
        }
        offsets += be32(quint32(objects.size()));
        objects += QByteArray("\x10\x01", 2);
        QByteArray trailer = data.right(32);
        trailer.replace(28, 4, be32(quint32(objects.size())));
        return objects + offsets + trailer;
    };
    // Ten levels turn 11 stored objects into 2^10 = 1024 integers once each reference is expanded.
    QVariant tree = qint64(1);
    for (int i = 0; i < 10; ++i)
        tree = QVariantList{tree, tree};
    EXPECT_EQ(PropertyList::fromData(doubling(10)), tree) << "sharing within reason reads as it is";
    // Twenty levels would expand to 1048576 integers and forty to about 10^12, from fewer than 700
    // bytes of input, so the bound must apply to expanded values, not to stored objects.
    for (const int levels : {20, 40}) {
        SCOPED_TRACE(levels);
        KesErrorPtr error;
        EXPECT_FALSE(PropertyList::fromData(doubling(levels), &error).isValid());
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("too many values")));
    }
}

TEST(PropertyList, BinaryDatesBeyondTheReadableRangeAreDamagedData)
{
    // libplist turns a binary date's double into 32-bit seconds without a check: a date beyond them came
    // back as another date (which could then never be written again).
    const auto dateList = [](double seconds) {
        quint64 bits = 0;
        // Copies the bit pattern of the double; the loop below then writes it highest byte first,
        // after the date marker 33.
        std::memcpy(&bits, &seconds, sizeof bits);
        QByteArray date(1, char(0x33));
        for (int shift = 56; shift >= 0; shift -= 8)
            date.append(char((bits >> shift) & 0xff));
        return binaryList({QByteArray("\xa1\x01", 2), date});
    };
    // 2147483648 and -2147483649 are the first whole numbers outside a signed 32-bit integer; the
    // second loop takes the last ones inside. NaN needs its own case because it compares false
    // with both limits, so a test for "too small or too large" would let it pass.
    for (const double seconds :
         {1e20, -1e20, 2147483648.0, -2147483649.0, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(seconds);
        KesErrorPtr error;
        EXPECT_FALSE(PropertyList::fromData(dateList(seconds), &error).isValid());
        EXPECT_TRUE(error);
    }
    for (const double seconds : {2147483647.0, -2147483648.0, 0.0, 7.25e8}) {
        SCOPED_TRACE(seconds);
        const QVariant read = PropertyList::fromData(dateList(seconds));
        ASSERT_EQ(read.typeId(), QMetaType::QVariantList);
        const QDateTime date = read.toList().value(0).toDateTime();
        // 978307200 is the number of seconds from 1970, where Qt counts from, to 2001, where
        // property lists do; 0.0 must therefore read as 2001-01-01.
        EXPECT_EQ(date.toSecsSinceEpoch(), qint64(seconds) + 978307200);
        KesErrorPtr error;
        EXPECT_FALSE(PropertyList::toData(read, PropertyList::Format::Binary, &error).isEmpty())
            << "writable again";
    }
}

TEST(PropertyList, XmlDatesBeyondTheReadableRangeAreRefused)
{
    // libplist read each of these as December 1932 without a word.
    for (const char *date :
         {"2100-01-01T00:00:00Z", "1800-01-01T00:00:00Z", "99999-01-01T00:00:00Z", "tomorrow"}) {
        SCOPED_TRACE(date);
        KesErrorPtr error;
        EXPECT_FALSE(PropertyList::fromData(
                         QByteArray("<plist version=\"1.0\"><date>") + date + "</date></plist>", &error)
                         .isValid());
        ASSERT_TRUE(error);
        // The same message is expected for text that is no date at all, such as "tomorrow".
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("date outside")));
    }
    // 2^31 seconds after the start of 2001 falls in January 2069, so 2068 is still readable while
    // 2100 above is not.
    EXPECT_EQ(PropertyList::fromData("<plist version=\"1.0\"><date>2068-01-01T00:00:00Z</date></plist>"),
              QVariant(utc(2068, 1, 1, 0, 0, 0)));
}

TEST(PropertyList, ValuesOfOtherTypesAreRefused)
{
    // The nested cases make sure that the check goes down the whole tree and does not stop at the
    // container. QStringLiteral keeps embedded NULs, so "k\0" is a key of two characters.
    const struct {
        const char *name;
        QVariant value;
    } cases[] = {
        {"invalid", QVariant()},
        {"point", QVariant(QPointF(1, 2))},
        {"nested in a list", QVariant(QVariantList{1, QVariant(QSize(3, 4))})},
        {"nested in a map",
         QVariant(QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), QVariant()}}}})},
        {"invalid date", QVariant(QDateTime())},
        {"date beyond 32-bit seconds", QVariant(utc(2100, 1, 1, 0, 0, 0))},
        {"unsigned beyond int64", QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"string with a NUL", QVariant(QStringLiteral("cut\0short"))},
        {"key with a NUL", QVariant(QVariantMap{{QStringLiteral("k\0"), 1}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The predicate and the writer must agree: what it denies, toData refuses in both formats,
        // with empty data and an error.
        EXPECT_FALSE(PropertyList::isPropertyListValue(c.value));
        for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            KesErrorPtr error;
            EXPECT_TRUE(PropertyList::toData(c.value, format, &error).isEmpty());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), -1);
        }
    }
    // Plain int elements count as valid too, although they read back as qint64.
    EXPECT_TRUE(
        PropertyList::isPropertyListValue(QVariantMap{{QStringLiteral("a"), QVariantList{1, 2.5, true}}}));
}

TEST(PropertyList, ReadFileParsesAndReportsMissingFiles)
{
    const QString path = kestest::makeTempDir() + QStringLiteral("/value.plist");
    const QVariantMap value{{QStringLiteral("name"), QStringLiteral(u"Zoë")}};
    {
        // The inner block closes the file, which flushes it, before readFile opens the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PropertyList::toData(value, PropertyList::Format::Xml));
    }
    EXPECT_EQ(PropertyList::readFile(path), value);

    KesErrorPtr error;
    EXPECT_FALSE(
        PropertyList::readFile(QStringLiteral("/nonexistent/kestrix/missing.plist"), &error).isValid());
    ASSERT_TRUE(error);
    // The message has to name the file that could not be read.
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("missing.plist")));
}

} // namespace
