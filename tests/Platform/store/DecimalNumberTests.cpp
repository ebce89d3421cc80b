/*
 * Checks DecimalNumber as text, as an ordering and in arithmetic. Text is parsed into a number and
 * compared with the one canonical spelling it must print, and the arithmetic tests reuse that
 * spelling to compare results digit by digit. Two special values run through all of it: the
 * default-constructed null and NaN, which sort below every number and turn arithmetic into NaN.
 */
#include "Platform/store/DecimalNumber.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::DecimalNumber;

namespace {

TEST(DecimalNumber, ReadsAndWritesCanonicalText)
{
    // Canonical text has no exponent, plus sign, outer spaces or needless zeros: "+1500.500"
    // prints as "1500.5" and "1E-6" as "0.000001". Zero has a single spelling, so "-0" loses its
    // sign.
    const struct {
        const char *input;
        const char *canonical;
    } cases[] = {
        {"1000", "1000"},
        {"1e3", "1000"},
        {"+1500.500", "1500.5"},
        {"0.000001", "0.000001"},
        {"1E-6", "0.000001"},
        {"-0", "0"},
        {"000.000", "0"},
        {"-2.50", "-2.5"},
        {" 12 ", "12"},
        {"NaN", "NaN"},
        {"nan", "NaN"},
        {".5", "0.5"},
        {"5.", "5"},
        {"123456789012345678901234567890.000000000000000000001",
         "123456789012345678901234567890.000000000000000000001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const std::optional<DecimalNumber> number = DecimalNumber::fromString(QString::fromLatin1(c.input));
        ASSERT_TRUE(number);
        EXPECT_EQ(number->toString(), QString::fromLatin1(c.canonical));
    }
    // Spaces around a number are accepted above, but a number with anything left over is refused
    // as a whole: "12a" does not become 12. An exponent as large as 99999 is refused too.
    for (const char *bad : {"", "-", "1.2.3", "1e", "e5", "12a", "0x10", "1e99999", "--1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DecimalNumber::fromString(QString::fromLatin1(bad)));
    }
    // The smallest qint64 has no positive counterpart in 64 bits, so code that negates first and
    // prints afterwards would overflow here.
    EXPECT_EQ(DecimalNumber::fromInteger(std::numeric_limits<qint64>::min()).toString(),
              "-9223372036854775808");
    EXPECT_EQ(DecimalNumber::fromInteger(-3000).toString(), "-3000");
    // The null number prints as a null string, which keeps it apart from NaN, whose text is "NaN".
    EXPECT_TRUE(DecimalNumber().toString().isNull());
}

TEST(DecimalNumber, OrdersByValueWithNullAndNaNFirst)
{
    // Ascending, with equal neighbours marked.
    const char *ascending[] = {"NaN",
                               "-1000",
                               "-2.5",
                               "-0.000001",
                               "0",
                               "0.000001",
                               "0.0000010000001",
                               "0.5",
                               "999.999999999999999999",
                               "1000",
                               "1000.0000000000000000001",
                               "1e30"};
    // The null number takes index 0, ahead of NaN, so the index order is the full expected order.
    std::vector<DecimalNumber> numbers{DecimalNumber()};
    for (const char *text : ascending)
        numbers.push_back(*DecimalNumber::fromString(QString::fromLatin1(text)));
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (size_t j = 0; j < numbers.size(); ++j) {
            SCOPED_TRACE(
                QStringLiteral("%1 vs %2").arg(numbers[i].toString(), numbers[j].toString()).toStdString());
            // Every pair is compared in both directions and with itself, so NaN must equal NaN
            // here, unlike in floating point.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            const int actual = DecimalNumber::compare(numbers[i], numbers[j]);
            // Just the sign of compare() counts, so its result is reduced to -1, 0 or 1.
            EXPECT_EQ((actual > 0) - (actual < 0), expected);
        }
    }
    EXPECT_EQ(*DecimalNumber::fromString(u"1e3"), DecimalNumber::fromInteger(1000));
    // Text that is no number compares as NaN instead of failing.
    EXPECT_EQ(DecimalNumber::compareText(u"garbage", u"NaN"), 0);
}

} // namespace

namespace {

// The text must parse: the result is dereferenced without a check.
DecimalNumber dec(const char *text)
{
    return *DecimalNumber::fromString(QString::fromLatin1(text));
}

TEST(DecimalNumber, AddsSubtractsAndHalvesExactly)
{
    const struct {
        const char *a;
        char op;
        const char *b;
        const char *result;
    } cases[] = {
        {"1000", '+', "2000", "3000"},
        {"0.1", '+', "0.2", "0.3"},
        {"999.999", '+', "0.001", "1000"},
        {"-2.5", '+', "1", "-1.5"},
        {"1", '+', "-1", "0"},
        {"0", '+', "-0.5", "-0.5"},
        {"1e-30", '+', "1e30", "1000000000000000000000000000000.000000000000000000000000000001"},
        {"2000", '-', "1000", "1000"},
        {"1000.000001", '-', "1000", "0.000001"},
        {"1", '-', "3", "-2"},
        {"-1", '-', "-1", "0"},
        {"0.3", '-', "0.1", "0.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const DecimalNumber result = c.op == '+' ? dec(c.a) + dec(c.b) : dec(c.a) - dec(c.b);
        EXPECT_EQ(result.toString(), QString::fromLatin1(c.result));
    }

    // Thirty halvings of 1000 are 1000 / 2^30, exact to the last digit.
    DecimalNumber key = DecimalNumber::fromInteger(1000);
    // 1000 / 2^30 is 125 / 2^27, which needs exactly 27 decimal places; a binary double or a fixed
    // number of places could not be relied on to print them all.
    for (int i = 0; i < 30; ++i)
        key = key.halved();
    EXPECT_EQ(key.toString(), QStringLiteral("0.000000931322574615478515625"));
    EXPECT_EQ(dec("3").halved().toString(), QStringLiteral("1.5"));
    EXPECT_EQ(dec("-0.1").halved().toString(), QStringLiteral("-0.05"));
    EXPECT_EQ((dec("1500") + dec("2000")).halved().toString(), QStringLiteral("1750"));
}

TEST(DecimalNumber, ComparesWithTheSmallestGap)
{
    // The value is mantissa times ten to the exponent: 1 with -6 is 0.000001, and -25 with 2 is
    // -2500.
    const DecimalNumber gap = DecimalNumber::fromMantissa(1, -6);
    EXPECT_EQ(gap.toString(), QStringLiteral("0.000001"));
    EXPECT_EQ(DecimalNumber::fromMantissa(-25, 2).toString(), QStringLiteral("-2500"));
    EXPECT_EQ(DecimalNumber::fromMantissa(0, -6).toString(), QStringLiteral("0"));
    EXPECT_TRUE(dec("0.0000010000001") > gap);
    // A difference equal to the gap is not greater than it, so the comparison must be exact at the
    // boundary.
    EXPECT_FALSE(dec("0.000001") > gap);
    EXPECT_FALSE(dec("0.00000099") > gap);
    EXPECT_TRUE((dec("1000.000002") - dec("1000")) > gap);
}

TEST(DecimalNumber, ArithmeticWithoutANumberGivesNotANumber)
{
    // Null and NaN operands both give NaN; null does not pass through a calculation as null.
    const DecimalNumber one = DecimalNumber::fromInteger(1);
    EXPECT_TRUE((one + DecimalNumber()).isNaN());
    EXPECT_TRUE((DecimalNumber::notANumber() - one).isNaN());
    EXPECT_TRUE(DecimalNumber().halved().isNaN());
    EXPECT_TRUE(DecimalNumber::notANumber().halved().isNaN());
    // A result the store could not read back is refused rather than written.
    EXPECT_TRUE((dec("9e4095") + dec("9e4095")).isNaN());
    // 4001 digits, the point and 4000 decimals make 8002 characters, still within the limits. By
    // contrast the sum above needs 4097 digits, and the halving below needs a 4097th decimal
    // place.
    EXPECT_EQ((dec("1e4000") + dec("1e-4000")).toString().size(), 8002);
    EXPECT_TRUE(dec("1e-4096").halved().isNaN());
    EXPECT_TRUE(DecimalNumber::fromMantissa(1, 5000).isNaN());
}

} // namespace
