/*
 * Checks the tip window's flags, font, size, position and drawing on the running platform's
 * screens. Size and placement are tested first as static functions with made-up text and screens,
 * then once more through prepareWithText on a real window. That call sizes, places and fills the
 * tip but leaves it hidden; show is a separate step after it.
 */
#include "XVKit/XVTipWindow.h"

#include "XVKit/XVDrawing.h"
#include "XVKit/XVTipWindowView.h"

#include "support/TestSupport.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// Readable failure messages for frames.
inline void PrintTo(const QRectF &rect, std::ostream *os)
{
    *os << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}
// Reuses the QRectF form, so integer and fractional frames look alike in failure messages.
inline void PrintTo(const QRect &rect, std::ostream *os)
{
    PrintTo(QRectF(rect), os);
}

namespace {

TEST(XVTipWindow, IsAFramelessToolTipThatTakesNeitherFocusNorTheMouse)
{
    XVTipWindow tip;
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.windowType(), Qt::ToolTip);
    for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                      Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput})
        EXPECT_TRUE(tip.windowFlags().testFlag(flag)) << flag;
    EXPECT_TRUE(tip.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(tip.testAttribute(Qt::WA_TranslucentBackground));

    QWidget other;
    other.show();
    other.activateWindow();
    // The result is ignored on purpose: where a platform activates no window, the wait ends after
    // a second and the checks on the tip still apply.
    kestest::pumpUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }, 1000);
    tip.prepareWithText(QStringLiteral("Tip"), QPointF(100, 100));
    tip.show();
    kestest::pumpUntil([&] { return tip.windowHandle() && tip.windowHandle()->isExposed(); }, 1000);
    // The native window is created on showing, so its flags can be read only from here on.
    ASSERT_NE(tip.windowHandle(), nullptr);
    EXPECT_TRUE(tip.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_NE(QGuiApplication::focusWindow(), tip.windowHandle());
    EXPECT_FALSE(tip.isActiveWindow());
}

TEST(XVTipWindow, ViewDrawsInTheSystemFontAtElevenPoints)
{
    XVTipWindow tip;
    const QFont font = XVTipWindow::tipFont();
    // Points are logical pixels: the font is 11 pixels on a screen of any dpi, not 11 Qt points (14.7
    // pixels at 96 dpi).
    EXPECT_NEAR(XVDrawing::fontSize(font), 11.0, 1e-9);
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // At 96 dpi this means 8.25 Qt points, since 8.25 * 96 / 72 = 11.
    EXPECT_NEAR(font.pointSizeF() * dpi / 72.0, 11.0, 1e-9);
    QImage canvas(10, 10, QImage::Format_ARGB32);
    const QFontMetricsF onImage(font, &canvas);
    EXPECT_LT(onImage.height(), 11.0 * 1.5) << "a line of 11-pixel type";
    EXPECT_EQ(font.family(), QGuiApplication::font().family());
    EXPECT_EQ(tip.contentView()->font(), font);
}

TEST(XVTipWindow, SizeFitsTheTextWithInsetsAndAMinimumHeight)
{
    // Empty text leaves just the insets, 6 wide in all, and the minimum height of 20.
    EXPECT_EQ(XVTipWindow::windowSizeForText(QString()), QSizeF(6, 20));
    const QSizeF one = XVTipWindow::windowSizeForText(QStringLiteral("Copy"));
    const QSizeF wider = XVTipWindow::windowSizeForText(QStringLiteral("Copy to clipboard"));
    const QSizeF twoLines = XVTipWindow::windowSizeForText(QStringLiteral("Copy\nto clipboard"));
    EXPECT_GT(one.width(), 6);
    EXPECT_GE(one.height(), 20);
    EXPECT_GT(wider.width(), one.width());
    EXPECT_EQ(wider.height(), one.height());
    // Line breaks count: two lines are taller and only as wide as the longer line.
    EXPECT_GT(twoLines.height(), one.height());
    // "to clipboard" is the longer of the two lines and is still shorter than the whole text on
    // one line.
    EXPECT_LT(twoLines.width(), wider.width());
    const QSizeF measured = XVTipWindowView::measureText(QStringLiteral("Copy"), XVTipWindow::tipFont());
    // The text width is rounded up before the insets are added: 23.4 would give 24 + 6 = 30.
    EXPECT_EQ(one.width(), std::ceil(measured.width()) + 6);
}

// One tip position for a fixed tip size: the point asked for and the frame expected, with y
// growing downwards.
struct PlacementCase {
    const char *name;
    QPointF location;
    QRectF expected;
};

TEST(XVTipWindow, PlacementBelowAboveAndLeftOfThePoint)
{
    // Two screens side by side; the first, 600 high, defines the bottom-up coordinates.
    const QList<QRectF> screens = {QRectF(0, 0, 800, 600), QRectF(800, 0, 1024, 768)};
    const QSizeF size(50, 20);
    // For a 50 x 20 tip on the first screen, the right band starts at x = 800 - 50 = 750, edge
    // included, and the tip then ends at the point. The bottom band lies beyond y = 600 - 20 - 20
    // = 560, edge excluded, and the tip then starts at y - 5 - 20, so 561 gives 536. Each band is
    // measured from the screen that holds the point, so 760 on the 768-high second screen gives
    // 735.
    const PlacementCase cases[] = {
        {"below, 20 under the point", QPointF(100, 100), QRectF(100, 120, 50, 20)},
        {"10 above the bottom: above, ending 5 over the point", QPointF(100, 590), QRectF(100, 565, 50, 20)},
        {"at the right edge: ends at the point", QPointF(780, 100), QRectF(730, 120, 50, 20)},
        {"bottom-right corner: both", QPointF(790, 595), QRectF(740, 570, 50, 20)},
        {"right band includes its left edge", QPointF(750, 100), QRectF(700, 120, 50, 20)},
        {"just left of the right band", QPointF(749.5, 100), QRectF(749.5, 120, 50, 20)},
        {"bottom band excludes its top edge", QPointF(100, 560), QRectF(100, 580, 50, 20)},
        {"inside the bottom band", QPointF(100, 561), QRectF(100, 536, 50, 20)},
        {"second screen's left edge is not the first's right band", QPointF(800, 100),
         QRectF(800, 120, 50, 20)},
        {"near the second screen's bottom", QPointF(900, 760), QRectF(900, 735, 50, 20)},
        {"near the second screen's right edge", QPointF(1800, 100), QRectF(1750, 120, 50, 20)},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XVTipWindow::frameForTip(size, c.location, screens), c.expected);
    }
    // Without screens neither band exists: below the point.
    EXPECT_EQ(XVTipWindow::frameForTip(size, QPointF(100, 100), {}), QRectF(100, 120, 50, 20));
}

TEST(XVTipWindow, PrepareSizesPlacesAndDrawsWithoutShowing)
{
    XVTipWindow tip;
    const QRect screen = QGuiApplication::screens().first()->geometry();
    const QString text = QStringLiteral("Paste as plain text");
    const QSizeF size = XVTipWindow::windowSizeForText(text);
    tip.prepareWithText(text, QPointF(screen.left() + 40, screen.top() + 40));
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.contentView()->text(), text);
    // The top is 60 down: 40 for the point plus the 20 left below it.
    EXPECT_EQ(tip.geometry(),
              QRect(screen.left() + 40, screen.top() + 60, int(size.width()), int(size.height())));

    // QRect::right() and bottom() name the last pixel inside, so + 1 gives the true edge. The
    // point lies 2 inside the corner, in both bands, so the tip ends at its x and 5 above its y.
    tip.prepareWithText(text, QPointF(screen.right() + 1 - 2, screen.bottom() + 1 - 2));
    EXPECT_EQ(tip.geometry().right() + 1, screen.right() + 1 - 2);
    EXPECT_EQ(tip.geometry().bottom() + 1, screen.bottom() + 1 - 2 - 5);

    // A light grey box all round, with the text in darker pixels inside the insets.
    tip.show();
    const QImage image = tip.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // grab returns device pixels, so the size is scaled by the pixel ratio before comparing.
    ASSERT_EQ(image.size(), tip.size() * tip.devicePixelRatio());
    const QRgb grey = QColor::fromRgbF(0.9, 0.9, 0.9).rgba();
    for (int x = 0; x < image.width(); ++x) {
        EXPECT_EQ(image.pixel(x, 0), grey);
        EXPECT_EQ(image.pixel(x, image.height() - 1), grey);
    }
    int dark = 0;
    // Starts 3 pixels in to leave out the border. The box is light, so pixels below half lightness
    // belong to the text; how many there are depends on the font, hence the check for more than
    // none.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            dark += image.pixelColor(x, y).lightness() < 128;
    EXPECT_GT(dark, 0);
}

} // namespace
