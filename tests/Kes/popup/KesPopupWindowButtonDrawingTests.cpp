// Button drawing and metrics: the metric table at every bar height, the natural sizes, the colours of
// the states, and what the drawing routines put where (measured on rendered pixels).

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "XVKit/XVDrawing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

using popuptest::PopupLookTest;
using B = KesPopupWindowButton;

class KesPopupWindowButtonDrawingTest : public PopupLookTest {
protected:
    // A button's look drawn on a transparent image at the scale.
    using Draw = std::function<void(QPainter &, const QRectF &)>;
    static QImage render(const QSizeF &size, const Draw &draw, double scale = 1)
    {
        // Sized in device pixels while the painter works in points: 40 by 28 at scale 2 gives an
        // 80 by 56 image, and the drawing code still sees 40 by 28.
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // Everything not drawn stays at alpha 0, which the ink measurements below rely on.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        draw(painter, QRectF(QPointF(0, 0), size));
        return image;
    }

    // The bounding box of the pixels of the colour (within the tolerance, alpha above 100), in pixels.
    static QRect inkOf(const QImage &image, const QColor &color, int tolerance = 40)
    {
        // Starts null, and uniting with a null rectangle gives the other one. If no pixel matches
        // it stays null, so isEmpty() means that the colour does not occur.
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The colour is read with the alpha divided out again, so a half-covered edge
                // pixel still shows its full colour and can match.
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 100)
                    continue;
                // The tolerance applies to the sum of the three channel differences. Against (220,
                // 30, 30) a pixel (210, 40, 45) differs by 35 and still counts.
                if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                        std::abs(pixel.blue() - color.blue()) <=
                    tolerance)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    // Like inkOf but blind to colour, with a lower alpha limit so that the thin edges of text and
    // chevrons are included.
    static QRect anyInk(const QImage &image)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 60)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // A square test icon that is a mask (tintable), made from SVG text.
    static KesIcon::Ptr squareIcon()
    {
        // The rectangle fills the whole artwork, so the box of its ink is exactly the box in which
        // the icon was placed.
        return KesIcon::icon(QStringLiteral(
            "svg:<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
            "height=\"10\"/></svg>"));
    }
};

// The size and the inset flag are the settings to apply; all the other fields are the values
// expected from them.
struct MetricCase {
    double size;
    bool inset;
    double h;
    QSizeF downChevron;
    QSizeF rightChevron;
    double lineWidth;
    double gap;
    double navigationDepth;
    double pageGap;
    double iconTextGap;
    double menuItemHeight;
};

TEST_F(KesPopupWindowButtonDrawingTest, MetricTable)
{
    // Each size appears without and with the inset highlight. The inset makes the bar 4 points
    // higher, but never the menu rows: at one third the bar grows from 28 to 32 while the row
    // shrinks from 28 to 26.
    const MetricCase cases[] = {
        {0.2, false, 22, {5, 2.5}, {2.5, 5}, 1, 2, 4, 4, 3, 22},
        {0.2, true, 26, {5, 2.5}, {2.5, 5}, 1, 3, 5, 4, 3, 22},
        {1.0 / 3.0, false, 28, {6, 3}, {3, 6}, 1, 3, 5, 5, 3, 28},
        {1.0 / 3.0, true, 32, {6, 3}, {3, 6}, 1, 3, 6, 5, 3, 26},
        {0.7, false, 34, {7, 3.5}, {3.5, 7}, 1, 3, 7, 6, 4, 34},
        {0.7, true, 38, {8, 4}, {4, 8}, 1.25, 4, 7, 6, 4, 32},
        {1.0, false, 40, {8, 4}, {4, 8}, 1.25, 4, 8, 7, 5, 40},
        {1.0, true, 44, {9, 4.5}, {4.5, 9}, 1.5, 4, 9, 7, 5, 38},
    };
    for (const MetricCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "bar height " << c.h);
        m_defaults->setObject(c.size, QStringLiteral("PopupSize"));
        m_defaults->setObject(c.inset, QStringLiteral("InsetHighlight"));
        // The metrics are static and read the shared configuration, so it is refreshed before they
        // are asked.
        KesPopupConfig::update();
        // Fatal, because every metric below depends on this height and would only add misleading
        // failures.
        ASSERT_EQ(KesPopupConfig::buttonHeight(), c.h);
        EXPECT_EQ(B::indicatorChevronSizeForDirection(B::DirectionDown), c.downChevron);
        EXPECT_EQ(B::indicatorChevronSizeForDirection(B::DirectionUp), c.downChevron);
        EXPECT_EQ(B::menuItemChevronSize(), c.rightChevron);
        EXPECT_EQ(B::indicatorChevronLineWidth(), c.lineWidth);
        EXPECT_EQ(B::indicatorChevronGap(), c.gap);
        EXPECT_EQ(B::navigationChevronTipDepthForHeight(c.h), c.navigationDepth);
        EXPECT_EQ(B::pageIndicatorChevronGap(), c.pageGap);
        EXPECT_EQ(B::iconTextGapForIconHeight(KesPopupConfig::imageHeight()), c.iconTextGap);
        EXPECT_EQ(B::menuItemHeight(), c.menuItemHeight);
        EXPECT_EQ(B::menuItemIconHeight(), KesPopupConfig::imageHeight());
    }
    // The worked example: navigation tip depth 5 at 28 gives a right chevron 5 by 10 and an up one 10 by 5.
    EXPECT_EQ(B::chevronSizeForTipDepth(5, B::DirectionRight), QSizeF(5, 10));
    // Twice the depth across the pointing direction, the depth along it; turning the chevron swaps
    // width and height.
    EXPECT_EQ(B::chevronSizeForTipDepth(5, B::DirectionUp), QSizeF(10, 5));
    EXPECT_EQ(B::chevronSizeForTipDepth(2.5, B::DirectionDown), QSizeF(5, 2.5));
    // 9 is not one of the directions and gives a square of the depth.
    EXPECT_EQ(B::chevronSizeForTipDepth(3, 9), QSizeF(3, 3));
    EXPECT_EQ(B::chevronTipDepthForHeight(10, 0.42, 4), 4) << "the minimum";
}

TEST_F(KesPopupWindowButtonDrawingTest, NaturalSizes)
{
    const KesIcon::Ptr icon = squareIcon();
    const QFont font = KesPopupConfig::textAttributes().font;
    // Measured with the popup's own font, so the expected widths hold for whatever font the
    // machine supplies.
    const double copy = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Copy"));
    // At the default size: image height 18, image offset x 7.5, text position x 8, icon-text gap 3.
    EXPECT_EQ(B::sizeForIcon(icon, QStringLiteral("Copy")), QSizeF(33, 28)) << "mode 1: the icon only";
    // 16 is the text position of 8 on both sides of the title.
    EXPECT_EQ(B::sizeForIcon(KesIcon::noIcon(), QStringLiteral("Copy")), QSizeF(std::floor(16 + copy), 28))
        << "mode 1 without a drawable icon: the title";
    EXPECT_EQ(B::sizeForIcon(icon, QStringLiteral("Copy"), B::ModeText), QSizeF(std::floor(16 + copy), 28));
    // Offset, icon, gap, title and trailing text position are added up before rounding down once:
    // a title 30.2 wide gives 66.7 and so 66.
    EXPECT_EQ(B::sizeForIcon(icon, QStringLiteral("Copy"), B::ModeIconAndText),
              QSizeF(std::floor(7.5 + 18 + 3 + copy + 8), 28));
    // Nothing to show means no width, but the height stays that of the bar.
    EXPECT_EQ(B::sizeForIcon(nullptr, QString(), B::ModeIconAndText), QSizeF(0, 28));
    // The marker adds the gap of 3 and the down chevron's width of 6 to the 33 of the icon, which
    // makes 42.
    EXPECT_EQ(B::sizeForIcon(icon, QString(), B::ModeIcon, true), QSizeF(33 + 3 + 6, 28));
    set(QStringLiteral("PopupSubmenuIndicatorStyle"), QStringLiteral("none"));
    EXPECT_EQ(B::sizeForIcon(icon, QString(), B::ModeIcon, true), QSizeF(33, 28)) << "no marker, no room";

    // Without a page title the button is a square of the bar height, which is also the least width
    // with one.
    EXPECT_EQ(B::sizeForOverflowContinuationWithPageIndicatorTitle(QString()), QSizeF(28, 28));
    const double page = B::pageIndicatorSizeForTitle(QStringLiteral("2/3")).width();
    // With a page title 20.3 wide the sum is 46.3, rounded up to 47. The two fives equal the page
    // gap and the chevron depth in the table for height 28.
    EXPECT_EQ(B::sizeForOverflowContinuationWithPageIndicatorTitle(QStringLiteral("2/3")),
              QSizeF(std::max(std::ceil(16 + 5 + page + 5), 28.0), 28));

    EXPECT_EQ(B::menuItemSizeForTitle(QString(), false, false), QSizeF(140, 28)) << "at least 140";
    const QString longTitle = QStringLiteral("Look up in the dictionary of the desktop");
    const double tw = std::ceil(QFontMetricsF(font).horizontalAdvance(longTitle));
    EXPECT_EQ(B::menuItemSizeForTitle(longTitle, false, false).width(), tw + 16);
    // Asking for both extras widens the row by 42 in all, on top of the plain row's 16.
    EXPECT_EQ(B::menuItemSizeForTitle(longTitle, true, true).width(), tw + 16 + 18 + 7 + 3 + 14);
    set(QStringLiteral("InsetHighlight"), true);
    // The inset of 3 is added on both sides, turning 16 into 22, and the row is 26 high instead of
    // 28.
    EXPECT_EQ(B::menuItemSizeForTitle(longTitle, false, false), QSizeF(tw + 22, 26));
}

TEST_F(KesPopupWindowButtonDrawingTest, PageIndicatorDigitsAreTabularAndMedium)
{
    const KesTextAttributes attributes =
        B::pageIndicatorTextAttributesWithForegroundColor(QColor(0, 0, 0, 200));
    EXPECT_TRUE(XVDrawing::hasTabularDigits(attributes.font));
    EXPECT_EQ(attributes.font.weight(), QFont::Medium);
    EXPECT_NEAR(XVDrawing::fontSize(attributes.font), 13.5, 1e-9);
    // The given colour's own alpha is kept as a factor: 200 of 255 is 0.784, and 0.68 of that is
    // about 0.533.
    EXPECT_NEAR(attributes.foregroundColor.alphaF(), 200 / 255.0 * 0.68, 0.005);
    // With digits of equal width the button keeps its size while the user goes from page to page.
    EXPECT_EQ(B::pageIndicatorSizeForTitle(QStringLiteral("1/3")),
              B::pageIndicatorSizeForTitle(QStringLiteral("2/8")));
}

TEST_F(KesPopupWindowButtonDrawingTest, ColoursOfTheStates)
{
    set(QStringLiteral("PopupColor"), QStringLiteral("light"));
    EXPECT_EQ(B::foregroundColorForHighlighted(true, true), KesPopupConfig::disabledForegroundColor())
        << "disabled wins";
    EXPECT_EQ(B::foregroundColorForHighlighted(true, false), KesPopupConfig::highlightForegroundColor());
    EXPECT_EQ(B::foregroundColorForHighlighted(false, false), KesPopupConfig::foregroundColor());

    // A disabled coloured title is drawn in the disabled colour; an enabled one in its own colour; a
    // highlighted one in the highlight's text colour.
    const QColor red(220, 30, 30);
    // Mode 1 without an icon falls back to the title, so the word is the only thing drawn besides
    // a possible highlight.
    const auto title = [&](bool disabled, bool highlighted) {
        return render(QSizeF(80, 28), [&](QPainter &p, const QRectF &bounds) {
            B::drawBounds(p, bounds, {}, {}, disabled, highlighted, false, nullptr, red,
                          QStringLiteral("Mail"), B::ModeIcon, {}, false);
        });
    };
    EXPECT_FALSE(inkOf(title(false, false), red).isEmpty());
    EXPECT_TRUE(inkOf(title(true, false), red).isEmpty());
    // The title must still be there in another colour; without this the check before it would pass
    // on an empty image.
    EXPECT_FALSE(inkOf(title(true, false), QColor(0, 0, 0)).isEmpty());
    EXPECT_TRUE(inkOf(title(false, true), red).isEmpty());
    // Likewise shows that the highlighted title was drawn, in white on the accent.
    EXPECT_FALSE(inkOf(title(false, true), Qt::white).isEmpty());

    // A mask icon takes the item colour; the highlight is the accent.
    const QImage icon = render(QSizeF(40, 28), [&](QPainter &p, const QRectF &bounds) {
        B::drawBounds(p, bounds, {}, {}, false, false, false, squareIcon(), red, {}, B::ModeIcon, {}, false);
    });
    // Centring 18 points in 40 by 28 leaves 11 on the left and 5 at the top.
    EXPECT_EQ(inkOf(icon, red), QRect(11, 5, 18, 18)) << "centred, on whole points";
}

TEST_F(KesPopupWindowButtonDrawingTest, HighlightWithAndWithoutInset)
{
    const QColor accent = popuptest::testAccent();
    const auto highlighted = [&](const QMarginsF &insets) {
        // No icon and no title are passed, so all ink comes from the highlight itself.
        return render(QSizeF(60, 32), [&](QPainter &p, const QRectF &bounds) {
            B::drawBounds(p, bounds, {}, {}, false, true, false, nullptr, {}, {}, B::ModeIcon, insets, false);
        });
    };
    // Without the inset: a plain rectangle over the whole button.
    QImage plain = highlighted({});
    EXPECT_EQ(inkOf(plain, accent), QRect(0, 0, 60, 32));
    EXPECT_GT(qAlpha(plain.pixel(0, 0)), 200) << "square corners";

    // With it: 3 points in (1.5 towards a neighbour), rounded by max(8 - 3, 4).
    set(QStringLiteral("InsetHighlight"), true);
    // The expected boxes below are worked out from an inset of 3.
    ASSERT_EQ(KesPopupConfig::highlightInset(), 3);
    QImage between = highlighted({});
    // The highlight runs from 1.5 to 58.5, so pixels 1 and 58 are half covered. Their alpha of
    // about 128 is above the limit of inkOf, which makes 58 pixels; 3 points off the top and
    // bottom leave 26 of 32.
    EXPECT_EQ(inkOf(between, accent), QRect(1, 3, 58, 26)) << "1.5 points on each side (half-covered pixels)";
    EXPECT_LT(qAlpha(between.pixel(1, 16)), 160);
    EXPECT_GT(qAlpha(between.pixel(2, 16)), 200);
    // Margins on both sides mark the button as first and last of its segment, so the full inset
    // applies left and right: 60 less 6 leaves 54.
    QImage end = highlighted(QMarginsF(2, 0, 2, 0));
    EXPECT_EQ(inkOf(end, accent), QRect(3, 3, 54, 26)) << "3 points at the ends of the segment";
    EXPECT_LT(qAlpha(end.pixel(3, 3)), 100) << "a rounded corner";
    // With a radius of 5 the corner beginning at 3 ends at 8, so the top edge is fully covered
    // from here on.
    EXPECT_GT(qAlpha(end.pixel(8, 3)), 200);

    // The submenu-open look is the label colour at 14%.
    QImage open = render(QSizeF(60, 32), [&](QPainter &p, const QRectF &bounds) {
        B::drawBounds(p, bounds, {}, {}, false, false, true, nullptr, {}, {}, B::ModeIcon, {}, false);
    });
    // 14% of 255 is 35.7. The pixel lies in the middle, clear of the edges.
    EXPECT_NEAR(qAlpha(open.pixel(30, 16)), 0.14 * 255, 1);
}

TEST_F(KesPopupWindowButtonDrawingTest, TheBarOutlineClipsTheHighlight)
{
    // The outline of a bar made of two 60 point buttons, given in the bar's coordinates. Each
    // button passes its own offset so that the outline can be shifted into its coordinates.
    const QPainterPath outline = KesPopupWindowBackgroundView::maskPathForBounds(QRectF(0, 0, 120, 28));
    const QImage first = render(QSizeF(60, 28), [&](QPainter &p, const QRectF &bounds) {
        B::drawBounds(p, bounds, outline, QPointF(0, 0), false, true, false, nullptr, {}, {}, B::ModeIcon, {},
                      false);
    });
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0) << "the bar's rounded corner";
    // Pixel 59 is the middle of the bar, where the outline is straight; rounding each button by
    // itself would leave a notch here.
    EXPECT_GT(qAlpha(first.pixel(59, 0)), 200) << "no corner where the next button follows";
    const QImage second = render(QSizeF(60, 28), [&](QPainter &p, const QRectF &bounds) {
        B::drawBounds(p, bounds, outline, QPointF(60, 0), false, true, false, nullptr, {}, {}, B::ModeIcon,
                      {}, false);
    });
    EXPECT_GT(qAlpha(second.pixel(0, 0)), 200);
    // This pixel is (119, 27) in the bar, its bottom right corner. Had the offset been ignored,
    // the button would have been clipped at the bar's left corner instead.
    EXPECT_EQ(qAlpha(second.pixel(59, 27)), 0) << "the outline moved by the button's offset";
}

TEST_F(KesPopupWindowButtonDrawingTest, IconTitleAndIndicatorPlacement)
{
    const QColor black(0, 0, 0);
    const auto draw = [&](const KesIcon::Ptr &icon, const QString &title, qint32 mode, bool indicator) {
        return render(QSizeF(100, 28), [&](QPainter &p, const QRectF &bounds) {
            B::drawBounds(p, bounds, {}, {}, false, false, false, icon, {}, title, mode, {}, indicator);
        });
    };
    // A failed icon in mode 1 still draws its placeholder, and no title.
    const KesIcon::Ptr failed = KesIcon::icon(QStringLiteral("nope:failed"));
    // Even a failed icon counts as drawable, which is why mode 1 does not fall back to the title
    // as it does for no icon.
    ASSERT_TRUE(failed->hasDrawableImage());
    const QRect placeholder = anyInk(draw(failed, QStringLiteral("Title"), B::ModeIcon, false));
    // 18 points centred in 100 start at 41 and end with pixel 58. A title at the text position of
    // 8 would push the left edge far below that.
    EXPECT_GE(placeholder.left(), 41);
    EXPECT_LE(placeholder.right(), 59) << "only the 18-point placeholder, centred";
    // Without an icon mode 1 draws the title, left-aligned at the text position.
    const QRect title = anyInk(draw(KesIcon::noIcon(), QStringLiteral("Title"), B::ModeIcon, false));
    // The tolerance covers the space that a font leaves before its first letter.
    EXPECT_NEAR(title.left(), 8, 1.5);
    // Icon and title: the icon at its offset, the title after the gap, the marker after the title.
    const QRect both = anyInk(draw(squareIcon(), QStringLiteral("Title"), B::ModeIconAndText, false));
    const QRect withMarker = anyInk(draw(squareIcon(), QStringLiteral("Title"), B::ModeIconAndText, true));
    // The 18 point icon is taller than the title's ink and sets the extent: 5 down to 22 in a
    // height of 28.
    EXPECT_EQ(both.top(), 5);
    EXPECT_EQ(both.bottom(), 22);
    EXPECT_LT(withMarker.left(), both.left()) << "the content shifts left to make room for the marker";
    EXPECT_GT(withMarker.right(), both.right());
    // The style "none" draws no marker.
    set(QStringLiteral("PopupSubmenuIndicatorStyle"), QStringLiteral("none"));
    // Whole images are compared, so the content must not shift to make room for a marker that is
    // not drawn.
    EXPECT_EQ(draw(squareIcon(), QStringLiteral("Title"), B::ModeIconAndText, true),
              draw(squareIcon(), QStringLiteral("Title"), B::ModeIconAndText, false));
    // ... but a menu row always draws its right chevron.
    const auto row = [&](bool indicator) {
        return render(QSizeF(140, 28), [&](QPainter &p, const QRectF &bounds) {
            B::drawMenuItemBounds(p, bounds, false, false, false, nullptr, false, 0, {},
                                  QStringLiteral("Row"), indicator);
        });
    };
    // 8 points from the trailing edge of a 140 point row puts the chevron's end near 132, while
    // the short title ends before 60. The right end of the ink therefore tells whether a chevron
    // is there.
    EXPECT_GT(anyInk(row(true)).right(), 120) << "the chevron 8 points from the trailing edge";
    EXPECT_LT(anyInk(row(false)).right(), 60);
}

TEST_F(KesPopupWindowButtonDrawingTest, NavigationChevrons)
{
    const auto nav = [&](qint64 role, const QString &page) {
        // Only the role that leads on to more items depends on the page title; the other is always
        // the 28 point square.
        const QSizeF size =
            role == B::RoleMore ? B::sizeForOverflowContinuationWithPageIndicatorTitle(page) : QSizeF(28, 28);
        return render(size, [&](QPainter &p, const QRectF &bounds) {
            B::drawNavigationBounds(p, bounds, {}, {}, false, false, role, page, true, true);
        });
    };
    // Role 2 without a page title: the right chevron (5 by 10) centred.
    const QRect more = anyInk(nav(B::RoleMore, QString()));
    // The 28 pixels run from 0 to 27, so their middle is 13.5. The tolerance also covers
    // QRect::center(), which yields whole numbers.
    EXPECT_NEAR(more.center().x(), 13.5, 1);
    EXPECT_NEAR(more.center().y(), 13.5, 1);
    // The limits are the chevron's 10 by 5 plus 2 for the width of the stroke. They also tell the
    // directions apart, since an up chevron would be too wide for a limit of 7.
    EXPECT_LE(more.height(), 12);
    EXPECT_LE(more.width(), 7);
    // The back button: the up chevron (10 by 5) centred.
    const QRect back = anyInk(nav(B::RoleBack, QString()));
    EXPECT_NEAR(back.center().x(), 13.5, 1);
    EXPECT_LE(back.width(), 12);
    EXPECT_LE(back.height(), 7);
    // With a page title the pair is centred, the chevron after the title.
    const QImage paged = nav(B::RoleMore, QStringLiteral("2/3"));
    const QRect ink = anyInk(paged);
    // The empty columns on the left are compared with those on the right. Title and chevron count
    // as one piece of ink, so this checks that the pair is centred and not either part alone.
    EXPECT_NEAR(ink.left(), paged.width() - 1 - ink.right(), 2) << "centred";
}

TEST_F(KesPopupWindowButtonDrawingTest, IconsAreRenderedAtTheDeviceScale)
{
    // At scale 2 the 18-point icon has 36 pixels of artwork: drawn, not scaled up from 18.
    const QImage image = render(
        QSizeF(40, 28),
        [&](QPainter &p, const QRectF &bounds) {
            B::drawBounds(p, bounds, {}, {}, false, false, false,
                          KesIcon::icon(QStringLiteral("symbol:star")), {}, {}, B::ModeIcon, {}, false);
        },
        2);
    // Counts soft edge pixels against solid ones. Artwork enlarged from 18 to 36 pixels would have
    // a wider blurred rim and so more of the first kind.
    int partial = 0;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            // A comparison adds 1 or 0. Pixels with an alpha of 10 or less count as background and
            // enter neither sum.
            partial += a > 10 && a < 150;
            opaque += a >= 150;
        }
    }
    // Makes sure that something was drawn at all.
    EXPECT_GT(opaque, 0);
    EXPECT_LT(partial, opaque) << "crisp edges: few half-covered pixels";
}

} // namespace
