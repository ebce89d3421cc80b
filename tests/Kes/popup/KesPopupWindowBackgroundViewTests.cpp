// The popup's backdrop: its outline follows the bounds and the corner radius, its appearance follows the
// configuration, clicks outside its content go on to the window, and without a compositor it is opaque
// and shaped instead of translucent.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesVisualEffectView.h"
#include "XVKit/XVDrawing.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtMath>

namespace {

using popuptest::PopupLookTest;

class KesPopupWindowBackgroundViewTest : public PopupLookTest {};

// A window that records the clicks that reach it.
class ClickCatcher : public QWidget {
public:
    // Separate counters on the content and on the window show which of the two took a click.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // Accepting ends the event's way up through the parents, so a press on the content cannot
        // be counted by the window too.
        event->accept();
    }
};

TEST_F(KesPopupWindowBackgroundViewTest, ViewsFillTheBackdropAndTheOutlineFollowsItsBounds)
{
    KesPopupWindowBackgroundView view(QRect(0, 0, 100, 28));
    // Fatal, because the lines below use the effect view without asking again.
    ASSERT_NE(view.effectView(), nullptr);
    EXPECT_EQ(view.contentContainerView()->parentWidget(), view.effectView())
        << "content lies on the material";
    EXPECT_EQ(view.effectView()->material(), KesVisualEffectView::kMaterialSidebar);
    EXPECT_EQ(view.maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 100, 28), 8));

    // Resized while hidden (as pooled views are), the outline is right at once; the views follow by the
    // time it shows.
    view.resize(200, 40);
    // Qt holds back the resize event of a hidden widget until it is shown, so the outline cannot
    // depend on that event alone.
    EXPECT_EQ(view.maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 200, 40), 8)) << "re-masked at once";
    view.show();
    EXPECT_EQ(view.effectView()->geometry(), QRect(0, 0, 200, 40));
    EXPECT_EQ(view.contentContainerView()->geometry(), QRect(0, 0, 200, 40));
    EXPECT_EQ(view.effectView()->maskPath(), view.maskPath());
    view.resize(120, 30);
    // The view is visible now, so the resize must carry the new outline to the effect view with no
    // further call.
    EXPECT_EQ(view.effectView()->maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 120, 30), 8));
    view.resize(200, 40);

    // A new corner radius reaches every backdrop through the configuration's notification.
    KesPopupConfig config;
    // Only the setting is changed, nothing is called on the view. The larger popup size raises the
    // corner radius from 8 to 12 while the bounds stay at 200 by 40.
    m_defaults->setObject(1.0, QStringLiteral("PopupSize"));
    EXPECT_EQ(view.maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 200, 40), 12));
    // A repeated call must not leave the content in an effect view that has been replaced.
    view.setUpEffectView();
    EXPECT_EQ(view.contentContainerView()->parentWidget(), view.effectView()) << "made once";
}

TEST_F(KesPopupWindowBackgroundViewTest, AppearanceFollowsTheColourSetting)
{
    KesPopupConfig config;
    // Set before the view is made, to test the look it starts with; the change to dark below tests
    // a view that already exists.
    m_defaults->setObject(QStringLiteral("light"), QStringLiteral("PopupColor"));
    KesPopupWindowBackgroundView view(QRect(0, 0, 100, 28));
    EXPECT_EQ(view.appearance(), KesAppearanceName::VibrantLight);
    m_defaults->setObject(QStringLiteral("dark"), QStringLiteral("PopupColor"));
    EXPECT_EQ(view.appearance(), KesAppearanceName::VibrantDark);
    EXPECT_EQ(view.effectView()->appearance(), KesAppearanceName::VibrantDark);
    const QImage dark = view.grab().toImage();
    // The middle of the 100 by 28 view, well away from the border and the rounded corners.
    EXPECT_LT(QColor(dark.pixel(50, 14)).lightness(), 60);
}

TEST_F(KesPopupWindowBackgroundViewTest, ClicksOutsideTheContentGoOnToTheWindow)
{
    ClickCatcher window;
    window.resize(200, 100);
    auto *view = new KesPopupWindowBackgroundView(QRect(10, 10, 100, 28), &window);
    // Covers only the first 30 points of the 100 point wide backdrop, which leaves bare material
    // beside it. The container owns it once it is parented.
    auto *content = new ClickCatcher;
    content->setParent(view->contentContainerView());
    content->setGeometry(0, 0, 30, 28);
    // Shown after everything has its parent, so the children become visible too; childAt finds
    // visible widgets only.
    window.show();

    // Sends the press straight to the target. Qt then offers an unaccepted press to the parents in
    // turn, which is the path this test follows. The position is in the target's own coordinates.
    const auto click = [](QWidget *target, QPoint at) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    click(content, QPoint(5, 5));
    EXPECT_EQ(content->presses, 1);
    EXPECT_EQ(window.presses, 0);
    // A click on the material beside the content: the backdrop does not take it.
    QWidget *hit = window.childAt(QPoint(80, 20));
    // The point (80, 20) is (70, 10) inside the backdrop, right of the content's 30 points.
    ASSERT_NE(hit, nullptr);
    click(hit, hit->mapFrom(&window, QPoint(80, 20)));
    // Exactly one: the earlier press on the content added nothing, and this one travelled past
    // every layer of the backdrop.
    EXPECT_EQ(window.presses, 1);
}

TEST_F(KesPopupWindowBackgroundViewTest, WithoutACompositorTheBackdropIsOpaqueAndShaped)
{
    KesPopupWindowBackgroundView view(QRect(0, 0, 100, 28));
    EXPECT_TRUE(view.translucent());
    QImage translucent = view.grab().toImage();
    // 0.96 times 255 is 244.8; the tolerance of 2 leaves room for rounding in the painting.
    EXPECT_NEAR(qAlpha(translucent.pixel(50, 14)), 0.96 * 255, 2);
    EXPECT_EQ(qAlpha(translucent.pixel(0, 0)), 0) << "the corner outside the outline";

    // The running view has to notice this by itself, as nothing is called on it before the checks.
    m_compositor->setRunning(false);
    EXPECT_FALSE(view.translucent());
    EXPECT_TRUE(view.mask().isEmpty()) << "the window is shaped, not the view";
    EXPECT_EQ(qAlpha(view.grab().toImage().pixel(50, 14)), 255);

    m_compositor->setRunning(true);
    EXPECT_TRUE(view.translucent()) << "translucent again when the compositor returns";
}

// The shape and the painting agree pixel for pixel, at whole and fractional scales and at odd offsets in
// the window: every pixel the shape keeps is painted opaquely (the edge ones in the border colour), and
// no pixel outside it is painted at all.
TEST_F(KesPopupWindowBackgroundViewTest, WithoutACompositorEveryShapedPixelIsPaintedAndTheEdgeIsTheBorder)
{
    // Switched off before any view is made, so each case below starts out opaque.
    m_compositor->setRunning(false);
    // The frames are in logical points and chosen to fall between pixels: x 33 at scale 1.5 begins
    // at pixel 49.5, and x 13 at scale 1.25 at 16.25.
    struct Case {
        qreal scale;
        QRect frame;
        const char *color;
    };
    for (const Case &c : {Case{1.0, QRect(0, 0, 100, 28), "light"}, Case{1.5, QRect(33, 0, 77, 28), "light"},
                          Case{1.5, QRect(7, 3, 41, 28), "dark"}, Case{2.0, QRect(5, 0, 60, 28), "dark"},
                          Case{1.25, QRect(13, 0, 90, 34), "light"}}) {
        SCOPED_TRACE(QStringLiteral("scale %1 at %2,%3 %4")
                         .arg(c.scale)
                         .arg(c.frame.x())
                         .arg(c.frame.y())
                         .arg(QString::fromLatin1(c.color))
                         .toStdString());
        set(QStringLiteral("PopupColor"), QString::fromLatin1(c.color));
        QWidget window;
        window.setAttribute(Qt::WA_TranslucentBackground);
        // Leaves a margin right of and below the view, so that paint spilling over the outline
        // lands on the image and is noticed.
        window.resize(c.frame.right() + 10, c.frame.bottom() + 10);
        auto *view = new KesPopupWindowBackgroundView(c.frame, &window);
        view->show();
        // Rounded up so that a partly covered last pixel is kept: 119 points at 1.5 are 178.5,
        // giving 179 pixels.
        QImage painted(QSize(qCeil(window.width() * c.scale), qCeil(window.height() * c.scale)),
                       QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(c.scale);
        // A new image holds undefined pixels, and the check outside the shape relies on alpha 0.
        painted.fill(Qt::transparent);
        // Only the children are drawn. The window's own background would otherwise fill the pixels
        // that must stay empty.
        window.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);

        const QRegion shape = KesPopupWindowBackgroundView::outlinePixelsInWindow(c.frame, c.scale);
        ASSERT_FALSE(shape.isEmpty());
        // The smallest whole-pixel rectangle around the scaled frame. For x 33 and width 77 at 1.5
        // the span from 49.5 to 165 becomes pixels 49 to 164.
        const QRect physical = QRectF(c.frame.x() * c.scale, c.frame.y() * c.scale, c.frame.width() * c.scale,
                                      c.frame.height() * c.scale)
                                   .toAlignedRect();
        EXPECT_TRUE(physical.contains(shape.boundingRect()));
        EXPECT_FALSE(shape.contains(physical.topLeft())) << "the corners are cut away";
        EXPECT_FALSE(shape.contains(physical.bottomRight()));
        EXPECT_TRUE(shape.contains(physical.center()));

        const KesAppearanceName look = KesPopupConfig::popupAppearance();
        // The colours from rgb() have alpha 255, so comparing whole pixel values below also proves
        // that the paint is opaque.
        const QRgb border = KesVisualEffectView::opaqueBorderColor(look).rgb();
        const QRgb fill = KesVisualEffectView::fillColor(look).rgb();
        int wrong = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                const QPoint p(x, y);
                const QRgb pixel = painted.pixel(p);
                if (!shape.contains(p)) {
                    // Alpha is tested first, so the counter rises for bad pixels only. The first
                    // six are reported one by one and the rest just counted, which keeps a broken
                    // outline from flooding the log.
                    if (qAlpha(pixel) != 0 && wrong++ < 6)
                        ADD_FAILURE() << "outside " << x << "," << y << " " << std::hex << pixel;
                    continue;
                }
                // An edge pixel has at least one of its four direct neighbours outside the shape.
                // Diagonal neighbours do not count, so a pixel touching the outside only at a
                // corner must have the fill colour.
                const bool edge = !shape.contains(p + QPoint(1, 0)) || !shape.contains(p - QPoint(1, 0)) ||
                                  !shape.contains(p + QPoint(0, 1)) || !shape.contains(p - QPoint(0, 1));
                if (pixel != (edge ? border : fill) && wrong++ < 6)
                    ADD_FAILURE() << "inside " << x << "," << y << " " << std::hex << pixel << " edge "
                                  << edge;
            }
        }
        // Catches the wrong pixels beyond the six that were reported.
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
