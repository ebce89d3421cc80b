/*
 * Checks how a cursor image is reduced to small one-bit shapes that can be compared, stored as
 * text and matched loosely. From the first image of a cursor come two forms: the flat one has
 * every sufficiently opaque pixel, the outline one has those of the same shade as the first such
 * pixel. Both are trimmed to their own bounding box and packed as a width byte, a height byte and
 * the pixel bits. The helpers build such packed forms by hand, so that results are compared byte
 * for byte.
 */
#include "XVKit/XVCursorFingerprint.h"

#include "Platform/cursor/fake/FakeCursorSource.h"

#include <QSet>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using platform::makeSyntheticCursor;

/// A packed bitmap of the size with the given pixel numbers set.
QByteArray bitmap(int width, int height, const std::set<int> &set)
{
    // Pixels are numbered row by row and stored lowest bit first, with the bit count rounded up to
    // whole bytes. A 3 × 5 shape has 15 bits, so it takes 2 header bytes plus 2 pixel bytes. Pixel
    // 9 is bit 1 of the second pixel byte.
    QByteArray bytes(2 + (width * height + 7) / 8, '\0');
    bytes[0] = static_cast<char>(width);
    bytes[1] = static_cast<char>(height);
    for (int j : set)
        bytes[2 + j / 8] = static_cast<char>(static_cast<uchar>(bytes[2 + j / 8]) | (1 << (j % 8)));
    return bytes;
}

// The end is excluded: range(0, 15) gives the 15 pixels 0 to 14.
std::set<int> range(int from, int to)
{
    std::set<int> pixels;
    for (int j = from; j < to; ++j)
        pixels.insert(j);
    return pixels;
}

// Dereferences the result unchecked, so it must be given a form that initWithOutline accepts.
XVCursorFingerprint flatOnly(const QByteArray &flat)
{
    return *XVCursorFingerprint::initWithOutline(std::nullopt, flat);
}

platform::CursorImage cursorWithImage(const QImage &image)
{
    platform::CursorImage cursor;
    cursor.representations.append(image);
    return cursor;
}

/// An image in the cursor layout whose every pixel has this value.
QImage uniformImage(int width, int height, quint32 pixel)
{
    std::vector<quint32> pixels(static_cast<size_t>(width) * height, pixel);
    return platform::cursorImageFromARGB32(pixels.data(), width, height);
}

// fingerprintWithCursor answers from a cache shared by the whole process; emptying it first keeps
// one test's images from answering for another's.
class XVCursorFingerprintTest : public ::testing::Test {
protected:
    void SetUp() override { XVCursorFingerprint::clearCacheForTesting(); }
};

// The block sits at (9, 4) in a 16 × 16 image, yet neither its position nor the image size shows
// in the result. Having a single shade, it is all outline, so the two forms are equal.
TEST_F(XVCursorFingerprintTest, AUniformBlockIsTrimmedToItsOwnSize)
{
    const auto fingerprint = XVCursorFingerprint::initWithCursor(
        makeSyntheticCursor(16, 16, {"###", "###", "###", "###", "###"}, QPoint(9, 4)));
    ASSERT_TRUE(fingerprint);
    const QByteArray expected = bitmap(3, 5, range(0, 15));
    EXPECT_EQ(expected.size(), 4);
    EXPECT_EQ(fingerprint->pixelsFlat(), expected);
    EXPECT_EQ(fingerprint->pixelsOutline(), expected);
    EXPECT_EQ(fingerprint->asciiArt(), "XXX\nXXX\nXXX\nXXX\nXXX\n");
}

// The outline takes its shade from the first counted pixel in row order, so a white border around
// black and a black border around white give the same result. In the 4 × 4 square the inner pixels
// 5, 6, 9 and 10 drop out and 12 remain.
TEST_F(XVCursorFingerprintTest, OutlineKeepsTheShadeOfTheFirstCountedPixel)
{
    const QStringList whiteBorder = {"oooo", "o##o", "o##o", "oooo"};
    const QStringList blackBorder = {"####", "#oo#", "#oo#", "####"};
    for (const QStringList &pattern : {whiteBorder, blackBorder}) {
        SCOPED_TRACE(pattern.join('|').toStdString());
        const auto fingerprint =
            XVCursorFingerprint::initWithCursor(makeSyntheticCursor(12, 12, pattern, {3, 2}));
        ASSERT_TRUE(fingerprint);
        EXPECT_EQ(fingerprint->pixelsFlat(), bitmap(4, 4, range(0, 16)));
        EXPECT_EQ(fingerprint->pixelsOutline(), bitmap(4, 4, {0, 1, 2, 3, 4, 7, 8, 11, 12, 13, 14, 15}));
    }
    // When the first counted pixel is dark, only the dark pixels are the outline, however few.
    const auto dot = XVCursorFingerprint::initWithCursor(makeSyntheticCursor(8, 8, {"#ooo", "oooo"}));
    ASSERT_TRUE(dot);
    // The outline is trimmed separately from the flat form: one dark pixel gives 1 × 1 while the
    // flat form stays 4 × 2.
    EXPECT_EQ(dot->pixelsOutline(), bitmap(1, 1, {0}));
    EXPECT_EQ(dot->pixelsFlat(), bitmap(4, 2, range(0, 8)));
}

TEST_F(XVCursorFingerprintTest, OpacityAndShadeThresholds)
{
    // Two pixels side by side in an 8 × 8 image: the first decides the wanted shade.
    const struct {
        // Values are 0xAARRGGBB. Opacity counts from 0xb0, and shade goes by the sum of the three
        // colours: 7f + 7f + 80 is 127 + 127 + 128 = 382 and still dark, while 7f + 80 + 80 is 383
        // and light.
        quint32 first;
        quint32 second;
        QByteArray flat;
        QByteArray outline;
    } cases[] = {
        {0xb0000000, 0xb0000000, bitmap(2, 1, {0, 1}), bitmap(2, 1, {0, 1})}, // alpha 176 counts
        {0xaf000000, 0xb0000000, bitmap(1, 1, {0}), bitmap(1, 1, {0})},       // alpha 175 does not
        {0xff7f7f80, 0xff7f8080, bitmap(2, 1, {0, 1}), bitmap(1, 1, {0})},    // 382 dark, 383 light
        {0xff7f8080, 0xffffffff, bitmap(2, 1, {0, 1}), bitmap(2, 1, {0, 1})}, // both light
        {0xff7f8080, 0xff000000, bitmap(2, 1, {0, 1}), bitmap(1, 1, {0})},    // light first: dark left out
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<quint32> pixels(64, 0);
        // Index 9 is column 1 of row 1 in the 8-wide image, and 10 is its right neighbour. The
        // other pixels are fully transparent, so trimming leaves at most 2 × 1.
        pixels[9] = c.first;
        pixels[10] = c.second;
        const auto fingerprint = XVCursorFingerprint::initWithCursor(
            cursorWithImage(platform::cursorImageFromARGB32(pixels.data(), 8, 8)));
        ASSERT_TRUE(fingerprint);
        EXPECT_EQ(fingerprint->pixelsFlat(), c.flat);
        EXPECT_EQ(fingerprint->pixelsOutline(), c.outline);
    }
}

// With alpha at 175 no pixel counts, and the result is a valid but empty fingerprint, not a
// refusal. The header then reads width 0 and height 16, the image's width, although the image is
// 12 high.
TEST_F(XVCursorFingerprintTest, AnImageWithoutCountedPixelsGivesEmptyFormsAsHighAsTheImageIsWide)
{
    const auto fingerprint =
        XVCursorFingerprint::initWithCursor(cursorWithImage(uniformImage(16, 12, 0xafffffff)));
    ASSERT_TRUE(fingerprint);
    // The length is given explicitly because the literal starts with a zero byte, where the
    // constructor would otherwise stop.
    EXPECT_EQ(fingerprint->pixelsFlat(), QByteArray("\x00\x10", 2));
    EXPECT_EQ(fingerprint->pixelsOutline(), QByteArray("\x00\x10", 2));
    EXPECT_EQ(fingerprint->asciiArt(), "");
}

TEST_F(XVCursorFingerprintTest, RefusesImagesOfOtherFormatsAndSizes)
{
    const QImage rgb = uniformImage(16, 16, 0xff000000).convertToFormat(QImage::Format_RGB888);
    // For opaque pixels the straight and the premultiplied format hold the same values, so this
    // case is refused for its declared format and not for its contents.
    const QImage straight = uniformImage(16, 16, 0xff000000).convertToFormat(QImage::Format_ARGB32);
    const struct {
        const char *name;
        platform::CursorImage cursor;
    } refused[] = {
        {"no image", platform::CursorImage()},
        {"null image", cursorWithImage(QImage())},
        {"3 wide", cursorWithImage(uniformImage(3, 16, 0xff000000))},
        {"81 high", cursorWithImage(uniformImage(16, 81, 0xff000000))},
        {"rgb888", cursorWithImage(rgb)},
        {"not premultiplied", cursorWithImage(straight)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(XVCursorFingerprint::initWithCursor(c.cursor));
    }
    // The accepted counterpart to the refused sizes: 80 wide and 4 high are still within the
    // limits, where 81 and 3 are not.
    EXPECT_TRUE(XVCursorFingerprint::initWithCursor(cursorWithImage(uniformImage(80, 4, 0xff000000))));

    // Only the first image counts.
    platform::CursorImage second = cursorWithImage(QImage());
    // A usable second image does not make up for a null first one.
    second.representations.append(uniformImage(16, 16, 0xff000000));
    EXPECT_FALSE(XVCursorFingerprint::initWithCursor(second));
}

// The text is a colon, unpadded Base64 of one packed form, then "1:" for flat or "0:" for outline.
// With both forms present it carries the flat one, so parsing it back loses the outline and does
// not restore the full fingerprint.
TEST_F(XVCursorFingerprintTest, TextFormRoundTripsTheFormItCarries)
{
    const QByteArray flat = bitmap(3, 5, {0, 4, 8, 14});
    const QByteArray outline = bitmap(2, 2, {0, 3});
    const auto both = XVCursorFingerprint::initWithOutline(outline, flat);
    ASSERT_TRUE(both);
    const QString text = both->standardString();
    EXPECT_TRUE(text.startsWith(':'));
    EXPECT_TRUE(text.endsWith("1:"));
    EXPECT_FALSE(text.contains('='));
    EXPECT_EQ(both->description(), text);
    const auto parsed = XVCursorFingerprint::initWithString(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->pixelsFlat(), flat);
    EXPECT_EQ(parsed->pixelsOutline(), std::nullopt);
    EXPECT_EQ(parsed->standardString(), text);

    const auto outlineOnly = XVCursorFingerprint::initWithOutline(outline, std::nullopt);
    ASSERT_TRUE(outlineOnly);
    EXPECT_TRUE(outlineOnly->standardString().endsWith("0:"));
    // With an outline alone nothing is lost, so the parsed object equals the original.
    EXPECT_EQ(XVCursorFingerprint::initWithString(outlineOnly->standardString()), outlineOnly);
    EXPECT_EQ(outlineOnly->asciiArt(), "X.\n.X\n");

    // At least one form is required.
    EXPECT_FALSE(XVCursorFingerprint::initWithOutline(std::nullopt, std::nullopt));
}

TEST_F(XVCursorFingerprintTest, RejectsMalformedTexts)
{
    const QString valid = flatOnly(bitmap(3, 5, {1})).standardString();
    // Strips the leading colon and the two closing characters, three in total, leaving the bare
    // Base64 to be wrapped in other endings below.
    const QString payload = valid.mid(1, valid.size() - 3);
    const char *cases[] = {
        "",           ":0:", ":1:", "0:",
        ":AwU",       // no ending
        ":AwUA1:",    // 3 × 5 needs 2 pixel bytes, has 1
        ":AwUAAAA1:", // and 3 is too many
        ":AA0:",      // 1 byte: shorter than the header
        "AwUAAA1:",   // no leading ":"
        ":***1:",     // not Base64
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(XVCursorFingerprint::initWithString(QString::fromUtf8(text)));
    }
    // The same payload is refused with an unknown kind digit and accepted with 0, so the digit
    // alone decides here.
    EXPECT_FALSE(XVCursorFingerprint::initWithString(":" + payload + "2:"));
    EXPECT_TRUE(XVCursorFingerprint::initWithString(":" + payload + "0:"));
    EXPECT_TRUE(XVCursorFingerprint::initWithString(":" + payload + "==1:")); // padding is accepted
}

// The allowance is a quarter of the larger number of set pixels, rounded down, but no less than 4.
// For two shapes of 8 pixels a quarter would be 2, so 4 differing pixels still match and 6 do not.
TEST_F(XVCursorFingerprintTest, ToleranceIsAQuarterOfTheLargerCountButAtLeastFour)
{
    // A: pixels 0..a-1 with `moved` of them swapped for pixels from 60 up; B: pixels 0..b-1.
    auto pair = [](int a, int b, int moved) {
        // Each moved pixel counts twice, once where it is missing and once where it is new. For
        // 41, 44 and 4 moved that is 3 + 2 × 4 = 11. This holds as long as b stays at or below 60,
        // so the new pixels do not overlap B, and the moved ones lie inside both ranges.
        std::set<int> first = range(0, a);
        for (int i = 0; i < moved; ++i) {
            first.erase(i);
            first.insert(60 + i);
        }
        return std::make_pair(bitmap(10, 10, first), bitmap(10, 10, range(0, b)));
    };
    const struct {
        int a, b, moved;
        // Used just for the trace message; the comparison itself works out its own count.
        int differing;
        bool match;
    } cases[] = {
        {41, 44, 4, 11, true}, // allowance ⌊44 × 0.25⌋ = 11
        {41, 44, 5, 13, false}, {40, 44, 4, 12, false},
        {40, 44, 3, 10, true},  {8, 8, 2, 4, true}, // small shapes: at least 4
        {8, 8, 3, 6, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b << " differing " << c.differing);
        const auto [first, second] = pair(c.a, c.b, c.moved);
        EXPECT_EQ(XVCursorFingerprint::packedBitmapsMatchWithTolerance(first, second), c.match);
        EXPECT_EQ(flatOnly(first).fuzzyMatchFingerprint(flatOnly(second)), c.match);
    }
    // Shapes of different sizes do not match, even with the same pixel numbers set.
    EXPECT_FALSE(XVCursorFingerprint::packedBitmapsMatchWithTolerance(bitmap(10, 10, range(0, 8)),
                                                                      bitmap(10, 9, range(0, 8))));
    EXPECT_FALSE(XVCursorFingerprint::packedBitmapsMatchWithTolerance(std::nullopt, bitmap(1, 1, {0})));
}

// Identical bytes are still different things when one is an outline and the other a flat form, so
// they are neither equal nor a match. Between fingerprints holding both, one agreeing pair of the
// same kind is enough.
TEST_F(XVCursorFingerprintTest, EqualityAndMatchingCompareFormsOfTheSameKind)
{
    const QByteArray shape = bitmap(3, 3, range(0, 9));
    const auto outline = *XVCursorFingerprint::initWithOutline(shape, std::nullopt);
    const auto flat = *XVCursorFingerprint::initWithOutline(std::nullopt, shape);
    EXPECT_FALSE(outline == flat);
    EXPECT_FALSE(outline.fuzzyMatchFingerprint(flat));
    EXPECT_FALSE(flat.fuzzyMatchFingerprint(outline));

    // Equal flat forms match whatever the outlines; equal outlines match when the flat forms differ.
    const QByteArray other = bitmap(5, 5, {0});
    const auto a = *XVCursorFingerprint::initWithOutline(shape, shape);
    EXPECT_TRUE(a.fuzzyMatchFingerprint(*XVCursorFingerprint::initWithOutline(other, shape)));
    EXPECT_TRUE(a.fuzzyMatchFingerprint(*XVCursorFingerprint::initWithOutline(shape, other)));
    EXPECT_FALSE(a.fuzzyMatchFingerprint(*XVCursorFingerprint::initWithOutline(other, other)));

    const auto same = *XVCursorFingerprint::initWithOutline(shape, shape);
    EXPECT_TRUE(a == same);
    // Equal fingerprints must hash alike or QSet would keep both. Here a and same collapse into
    // one, which with the outline-only and flat-only ones makes three.
    EXPECT_EQ(qHash(a), qHash(same));
    QSet<XVCursorFingerprint> set{a, same, outline, flat};
    EXPECT_EQ(set.size(), 3);
}

// The two images differ in size and in where the arrow lies, so equality has to come from
// trimming. The arrow's widest rows have 7 pixels and it has 9 rows, which gives the header 07 09.
TEST_F(XVCursorFingerprintTest, AShapeGivesTheSameFingerprintWhereverItIsDrawn)
{
    const QStringList arrow = {"#", "##", "#o#", "#oo#", "#ooo#", "#oooo#", "#ooooo#", "#oo####", "##"};
    const auto atCorner = XVCursorFingerprint::fingerprintWithCursor(makeSyntheticCursor(24, 24, arrow));
    const auto moved =
        XVCursorFingerprint::fingerprintWithCursor(makeSyntheticCursor(32, 24, arrow, {11, 7}));
    ASSERT_TRUE(atCorner);
    ASSERT_TRUE(moved);
    EXPECT_EQ(atCorner, moved);
    EXPECT_EQ(atCorner->pixelsFlat()->left(2), QByteArray("\x07\x09", 2));
    // The cache answers a second look at the same image with the same fingerprint.
    EXPECT_EQ(XVCursorFingerprint::fingerprintWithCursor(makeSyntheticCursor(24, 24, arrow)), atCorner);
}

} // namespace
