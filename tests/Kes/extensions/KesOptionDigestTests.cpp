#include "../layout/KesLayoutTestSupport.h"

#include "Kes/extensions/KesOptionDigest.h"

namespace {

class KesOptionDigestTest : public KesLayoutStoreTest {};

TEST_F(KesOptionDigestTest, IsTheSameOnEveryMachineWhateverTheInputOrder)
{
    // U+FF01 sorts after the surrogates of U+1F600 in UTF-16 but before them in UTF-8 and by code
    // point: the golden value holds the UTF-16 order.
    auto wide = addOptionValue("a", QString::fromUtf8("\uff01"), 1, "wide");
    auto emoji = addOptionValue("a", QString::fromUtf8("\U0001F600"), 2, true);
    auto lang = addOptionValue("a", "lang", 1, "en");
    const QString golden = "ff0c1b644a71e09f5189b769504600c0ce01583e33affdcd2d15aed3dd9c5489";
    EXPECT_EQ(KesOptionDigest({wide, emoji, lang}), golden);
    EXPECT_EQ(KesOptionDigest({lang, emoji, wide}), golden);
    EXPECT_EQ(KesOptionDigest({emoji, wide, lang}), golden);
}

TEST_F(KesOptionDigestTest, BooleansReadAsDigitsAndNamelessValuesAreSkipped)
{
    // SHA-256 of "flag" US "2" US "0".
    const QString falseFlag = "423a286416c9ac412aa86e184b06afad2440df8c30357f0d058d96939422b9d9";
    auto off = addOptionValue("a", "flag", 2, false);
    auto nameless = addOptionValue("a", "", 1, "ignored");
    EXPECT_EQ(KesOptionDigest({off}), falseFlag);
    EXPECT_EQ(KesOptionDigest({nameless, off}), falseFlag);
    EXPECT_NE(KesOptionDigest({addOptionValue("a", "flag", 2, true)}), falseFlag);
    EXPECT_TRUE(KesOptionDigest({nameless}).isNull());
    EXPECT_TRUE(KesOptionDigest({}).isNull());
    // A string value that is not set reads as empty, like an empty one.
    EXPECT_EQ(KesOptionDigest({addOptionValue("a", "s", 1, QVariant())}),
              KesOptionDigest({addOptionValue("a", "s", 1, QString(""))}));
    EXPECT_EQ(KesOptionDigest({off}).size(), 64);
}

} // namespace
