#include "Platform/store/DecimalNumber.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::DecimalNumber;

namespace {

TEST(DecimalNumber, ReadsAndWritesCanonicalText)
{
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
    for (const char *bad : {"", "-", "1.2.3", "1e", "e5", "12a", "0x10", "1e99999", "--1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DecimalNumber::fromString(QString::fromLatin1(bad)));
    }
    EXPECT_EQ(DecimalNumber::fromInteger(std::numeric_limits<qint64>::min()).toString(),
              "-9223372036854775808");
    EXPECT_EQ(DecimalNumber::fromInteger(-3000).toString(), "-3000");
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
    std::vector<DecimalNumber> numbers{DecimalNumber()};
    for (const char *text : ascending)
        numbers.push_back(*DecimalNumber::fromString(QString::fromLatin1(text)));
    for (size_t i = 0; i < numbers.size(); ++i) {
        for (size_t j = 0; j < numbers.size(); ++j) {
            SCOPED_TRACE(
                QStringLiteral("%1 vs %2").arg(numbers[i].toString(), numbers[j].toString()).toStdString());
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            const int actual = DecimalNumber::compare(numbers[i], numbers[j]);
            EXPECT_EQ((actual > 0) - (actual < 0), expected);
        }
    }
    EXPECT_EQ(*DecimalNumber::fromString(u"1e3"), DecimalNumber::fromInteger(1000));
    EXPECT_EQ(DecimalNumber::compareText(u"garbage", u"NaN"), 0);
}

} // namespace
