#include "XVKit/XVCharacterSet.h"

#include <QChar>

#include <gtest/gtest.h>

namespace {

TEST(XVCharacterSet, BuiltInSets)
{
    const XVCharacterSet whitespace = XVCharacterSet::whitespace();
    const XVCharacterSet newlines = XVCharacterSet::newlines();
    const XVCharacterSet both = XVCharacterSet::whitespaceAndNewlines();

    for (char16_t unit : {u' ', u'\t', u'\u00a0', u'\u1680', u'\u2003', u'\u202f', u'\u3000'}) {
        SCOPED_TRACE(int(unit));
        EXPECT_TRUE(whitespace.contains(unit));
        EXPECT_FALSE(newlines.contains(unit));
        EXPECT_TRUE(both.contains(unit));
    }
    for (char16_t unit : {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'}) {
        SCOPED_TRACE(int(unit));
        EXPECT_TRUE(newlines.contains(unit));
        EXPECT_FALSE(whitespace.contains(unit));
        EXPECT_TRUE(both.contains(unit));
    }
    for (char16_t unit : {u'a', u'\0', u'\u200b', u'\u0019', u'\ufeff'}) {
        SCOPED_TRACE(int(unit));
        EXPECT_FALSE(both.contains(unit));
    }
}

// White space is spelled out as a list for speed; it must stay the Unicode space separators and tab.
TEST(XVCharacterSet, WhitespaceIsExactlyTheSpaceSeparatorsAndTab)
{
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const bool expected = unit == u'\t' || QChar::category(unit) == QChar::Separator_Space;
        ASSERT_EQ(XVCharacterSet::isWhitespace(char16_t(unit)), expected)
            << "U+" << std::hex << unsigned(unit);
    }
}

TEST(XVCharacterSet, MadeFromCharactersAndCombined)
{
    const XVCharacterSet vowels = XVCharacterSet::fromCharacters("aeiou");
    EXPECT_TRUE(vowels.contains(u'e'));
    EXPECT_FALSE(vowels.contains(u'E'));
    EXPECT_FALSE(XVCharacterSet().contains(u'a'));
    EXPECT_FALSE(XVCharacterSet(XVCharacterSet::Predicate()).contains(u'a'));

    const XVCharacterSet vowelsOrSpace = vowels.united(XVCharacterSet::whitespace());
    EXPECT_TRUE(vowelsOrSpace.contains(u' '));
    EXPECT_TRUE(vowelsOrSpace.contains(u'o'));
    EXPECT_FALSE(vowelsOrSpace.contains(u'x'));
    EXPECT_TRUE(vowels.inverted().contains(u'x'));
    EXPECT_FALSE(vowels.inverted().contains(u'a'));
}

} // namespace
