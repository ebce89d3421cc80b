/*
 * Checks the steps that turn cursor data into images: raw ARGB words into a QImage, resource
 * manager text into theme settings, a named theme into standard cursors, and a character pattern
 * into a synthetic cursor. None of the tests opens a display itself. The theme test steers the
 * lookup through two environment variables, which belong to the whole process and are therefore
 * put back before its first assertion.
 */
#include "Platform/cursor/CursorSource.h"

#include "Platform/cursor/fake/FakeCursorSource.h"
#include "Platform/cursor/linux/X11CursorSource.h"

#include <gtest/gtest.h>

namespace {

TEST(CursorSource, ARGB32PixelsKeepTheirValuesAndRowOrder)
{
    const quint32 pixels[] = {0xff000000, 0x80402010, 0x00000000, //
                              0xffffffff, 0x7f7f7f7f, 0x01010101};
    const QImage image = platform::cursorImageFromARGB32(pixels, 3, 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.size(), QSize(3, 2));
    // Raw words are read from the scan lines because QImage::pixel() would undo the
    // premultiplication. Index y * 3 + x pins the row order: x = 1, y = 1 must hold pixels[4],
    // 0x7f7f7f7f.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(reinterpret_cast<const quint32 *>(image.constScanLine(y))[x], pixels[y * 3 + x]);
    EXPECT_TRUE(platform::cursorImageFromARGB32(pixels, 0, 2).isNull());
    EXPECT_TRUE(platform::cursorImageFromARGB32(nullptr, 3, 2).isNull());
}

TEST(CursorSource, ReadsCursorResourcesFromTheResourceManagerText)
{
    // The entries cover a loose "*" binding, blanks around a value, a line without a colon, and
    // the longer name Xcursor.themeX, which must not answer for Xcursor.theme.
    const QByteArray resources = "Xft.dpi:\t96\n*Xcursor.theme:  DMZ-Black \nXcursor.size:\t32\nbroken line\n"
                                 "Xcursor.themeX:\tnot this\n";
    EXPECT_EQ(platform::x11ResourceValue(resources, "Xcursor.theme"), QStringLiteral("DMZ-Black"));
    EXPECT_EQ(platform::x11ResourceValue(resources, "Xcursor.size"), QStringLiteral("32"));
    EXPECT_TRUE(platform::x11ResourceValue(resources, "Xcursor.missing").isNull());
    EXPECT_TRUE(platform::x11ResourceValue(QByteArray(), "Xcursor.theme").isNull());
}

// The theme is read from files, without a display: the test machine's setup installs this theme.
TEST(CursorSource, LoadsStandardCursorsFromTheNamedThemeAtTheNamedSize)
{
    // Whether each variable was set is kept apart from its value, so that an unset one is unset
    // again and not put back as an empty one.
    const bool hadTheme = qEnvironmentVariableIsSet("XCURSOR_THEME"),
               hadSize = qEnvironmentVariableIsSet("XCURSOR_SIZE");
    const QByteArray savedTheme = qgetenv("XCURSOR_THEME"), savedSize = qgetenv("XCURSOR_SIZE");
    qputenv("XCURSOR_THEME", "DMZ-White");
    qputenv("XCURSOR_SIZE", "32");
    const std::shared_ptr<platform::CursorSource> source = platform::makeX11CursorSource();
    const std::optional<platform::CursorImage> beam = source->standardCursor("xterm");
    const std::optional<platform::CursorImage> arrow = source->standardCursor("left_ptr");
    const std::optional<platform::CursorImage> missing = source->standardCursor("no-such-cursor-name");
    // The environment is restored before the assertions, since a failed ASSERT returns from the
    // test and would leave the changed theme to later tests.
    hadTheme ? qputenv("XCURSOR_THEME", savedTheme) : qunsetenv("XCURSOR_THEME");
    hadSize ? qputenv("XCURSOR_SIZE", savedSize) : qunsetenv("XCURSOR_SIZE");

    ASSERT_TRUE(beam);
    ASSERT_EQ(beam->representations.size(), 1);
    const QImage image = beam->representations[0];
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.size(), QSize(32, 32));
    // The hotspot has to be a pixel of the image, so both of its coordinates lie within 0 to 31
    // here.
    EXPECT_TRUE(QRect(QPoint(), image.size()).contains(beam->hotspot));
    EXPECT_EQ(beam->name, QStringLiteral("xterm"));
    ASSERT_TRUE(arrow);
    // Two names must give two different pictures; one fallback image served for every name would
    // fail here.
    EXPECT_NE(arrow->representations.value(0), image);
    EXPECT_FALSE(missing);
}

TEST(CursorSource, SyntheticCursorsPutOpaqueBlackAndWhitePixelsWhereThePatternSays)
{
    // The pattern's top left corner lands on (1, 0), so "#" in column 2 of the third row ends up
    // at (3, 2). "#" is black, "o" is white, and "." stays transparent, as do pixels outside the
    // pattern.
    const platform::CursorImage cursor =
        platform::makeSyntheticCursor(4, 3, {"#o", ".", "..#"}, QPoint(1, 0));
    ASSERT_EQ(cursor.representations.size(), 1);
    const QImage &image = cursor.representations[0];
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const quint32 *>(image.constScanLine(y))[x];
    };
    EXPECT_EQ(pixel(1, 0), 0xff000000u);
    EXPECT_EQ(pixel(2, 0), 0xffffffffu);
    EXPECT_EQ(pixel(3, 2), 0xff000000u);
    EXPECT_EQ(pixel(0, 0), 0u);
    EXPECT_EQ(pixel(2, 2), 0u);
}

} // namespace
