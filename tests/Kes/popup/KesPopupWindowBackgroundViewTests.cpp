// The popup's backdrop: its outline follows the bounds and the corner radius, its appearance follows the
// configuration, clicks outside its content go on to the window, and without a compositor it is opaque
// and shaped instead of translucent.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesVisualEffectView.h"
#include "XVKit/XVDrawing.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

using popuptest::PopupLookTest;

class KesPopupWindowBackgroundViewTest : public PopupLookTest {};

// A window that records the clicks that reach it.
class ClickCatcher : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

TEST_F(KesPopupWindowBackgroundViewTest, ViewsFillTheBackdropAndTheOutlineFollowsItsBounds)
{
    KesPopupWindowBackgroundView view(QRect(0, 0, 100, 28));
    ASSERT_NE(view.effectView(), nullptr);
    EXPECT_EQ(view.contentContainerView()->parentWidget(), view.effectView())
        << "content lies on the material";
    EXPECT_EQ(view.effectView()->material(), KesVisualEffectView::kMaterialSidebar);
    EXPECT_EQ(view.maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 100, 28), 8));

    // Resized while hidden (as pooled views are), the outline is right at once; the views follow by the
    // time it shows.
    view.resize(200, 40);
    EXPECT_EQ(view.maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 200, 40), 8)) << "re-masked at once";
    view.show();
    EXPECT_EQ(view.effectView()->geometry(), QRect(0, 0, 200, 40));
    EXPECT_EQ(view.contentContainerView()->geometry(), QRect(0, 0, 200, 40));
    EXPECT_EQ(view.effectView()->maskPath(), view.maskPath());
    view.resize(120, 30);
    EXPECT_EQ(view.effectView()->maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 120, 30), 8));
    view.resize(200, 40);

    // A new corner radius reaches every backdrop through the configuration's notification.
    KesPopupConfig config;
    m_defaults->setObject(1.0, QStringLiteral("PopupSize"));
    EXPECT_EQ(view.maskPath(), XVDrawing::squircleWithFrame(QRectF(0, 0, 200, 40), 12));
    view.setUpEffectView();
    EXPECT_EQ(view.contentContainerView()->parentWidget(), view.effectView()) << "made once";
}

TEST_F(KesPopupWindowBackgroundViewTest, AppearanceFollowsTheColourSetting)
{
    KesPopupConfig config;
    m_defaults->setObject(QStringLiteral("light"), QStringLiteral("PopupColor"));
    KesPopupWindowBackgroundView view(QRect(0, 0, 100, 28));
    EXPECT_EQ(view.appearance(), KesAppearanceName::VibrantLight);
    m_defaults->setObject(QStringLiteral("dark"), QStringLiteral("PopupColor"));
    EXPECT_EQ(view.appearance(), KesAppearanceName::VibrantDark);
    EXPECT_EQ(view.effectView()->appearance(), KesAppearanceName::VibrantDark);
    const QImage dark = view.grab().toImage();
    EXPECT_LT(QColor(dark.pixel(50, 14)).lightness(), 60);
}

TEST_F(KesPopupWindowBackgroundViewTest, ClicksOutsideTheContentGoOnToTheWindow)
{
    ClickCatcher window;
    window.resize(200, 100);
    auto *view = new KesPopupWindowBackgroundView(QRect(10, 10, 100, 28), &window);
    auto *content = new ClickCatcher;
    content->setParent(view->contentContainerView());
    content->setGeometry(0, 0, 30, 28);
    window.show();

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
    ASSERT_NE(hit, nullptr);
    click(hit, hit->mapFrom(&window, QPoint(80, 20)));
    EXPECT_EQ(window.presses, 1);
}

TEST_F(KesPopupWindowBackgroundViewTest, WithoutACompositorTheBackdropIsOpaqueAndShaped)
{
    KesPopupWindowBackgroundView view(QRect(0, 0, 100, 28));
    EXPECT_TRUE(view.translucent());
    EXPECT_TRUE(view.mask().isEmpty());
    QImage translucent = view.grab().toImage();
    EXPECT_NEAR(qAlpha(translucent.pixel(50, 14)), 0.9 * 255, 2);
    EXPECT_EQ(qAlpha(translucent.pixel(0, 0)), 0) << "the corner outside the outline";

    m_compositor->setRunning(false);
    EXPECT_FALSE(view.translucent());
    EXPECT_FALSE(view.mask().isEmpty());
    EXPECT_FALSE(view.mask().contains(QPoint(0, 0))) << "the corner is cut away";
    EXPECT_TRUE(view.mask().contains(QPoint(50, 14)));
    EXPECT_EQ(qAlpha(view.grab().toImage().pixel(50, 14)), 255);

    m_compositor->setRunning(true);
    EXPECT_TRUE(view.mask().isEmpty()) << "translucent again when the compositor returns";
}

} // namespace
