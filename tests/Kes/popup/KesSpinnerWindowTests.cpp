// The feedback window: its sizing for the spinner, an icon, a text and both; fading (from any thread, a
// second delay replacing the first, a showing cancelling a pending or running fade, always hidden at the
// end); the shake ending where it began; clicks reaching the delegate once per release; recolouring while
// shown. Writes the spinner, tick, cross and a text in light and dark at ratios 1 and 2
// (artefacts/feedback-*.png beside the test binary) to look at.

#include "PopupLookFixture.h"

#include "Kes/popup/KesBundleIcon.h"
#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesShadedImageView.h"
#include "Kes/popup/KesSpinnerTextView.h"
#include "Kes/popup/KesSpinnerWindow.h"
#include "Kes/popup/KesSpinnerWindowDelegate.h"
#include "XVKit/XVSpinningProgressIndicator.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <thread>

namespace {

using popuptest::PopupLookTest;

// Keeps the sender of each click and not just a tally, so a test can check both how many clicks
// arrived and which window they name.
class CountingDelegate : public KesSpinnerWindowDelegate {
public:
    QList<KesSpinnerWindow *> clicks;
    void spinnerWindowWasClicked(KesSpinnerWindow *window) override { clicks.append(window); }
};

class KesSpinnerWindowTest : public PopupLookTest {
protected:
    // The order matters: the base fixture comes first, then the configuration, then the window, so
    // that the window finds its settings in place when it is built. The centre (500, 400) and the
    // height 40 are the numbers the sizes test counts on.
    void SetUp() override
    {
        PopupLookTest::SetUp();
        // Watches the popup settings and posts their change notice, as the program's shared one does.
        m_config = std::make_unique<KesPopupConfig>();
        m_window = std::make_unique<KesSpinnerWindow>();
        m_window->setCenter(QPointF(500, 400));
        m_window->setHeight(40);
    }
    // Undoes SetUp in reverse: the window goes while the configuration still exists, and the base
    // fixture is torn down last.
    void TearDown() override
    {
        m_window.reset();
        m_config.reset();
        PopupLookTest::TearDown();
    }
    KesSpinnerWindow &window() { return *m_window; }
    // Needs both conditions: a window faded to nothing but still mapped does not count as hidden,
    // nor does an unmapped one that kept its alpha.
    bool hidden() const { return !m_window->isVisible() && m_window->alpha() == 0.0; }
    // Compares with the exact final alpha, so a window still partway through a change of alpha is
    // not yet shown. Tests therefore wait for this with pumpUntil before they start a fade.
    bool shown() const { return m_window->isVisible() && m_window->alpha() == KesSpinnerWindow::kShownAlpha; }

    std::unique_ptr<KesPopupConfig> m_config;
    std::unique_ptr<KesSpinnerWindow> m_window;
};

// An opaque image with an aspect ratio of 1; the side sets only its resolution, since the window
// scales icons to its own height.
QImage square(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST_F(KesSpinnerWindowTest, StartsHiddenAtAlphaZero)
{
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().alpha(), 0.0);
    EXPECT_EQ(window().backgroundView()->parentWidget(), &window());
    // The spinner sits in the backdrop's content container, not directly in the window.
    EXPECT_EQ(window().theSpinner()->parentWidget(), window().backgroundView()->contentContainerView());
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        << "override-redirect, like the popup, so no window manager moves or focuses it";
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window().testAttribute(Qt::WA_ShowWithoutActivating));
}

// Sizes from the configuration: H the height, p the end padding, o the image offset, t the text position.
TEST_F(KesSpinnerWindowTest, SizesForTheSpinnerAnIconATextAndBoth)
{
    const double h = 40;
    const double p = KesPopupConfig::segmentEndPadding();
    const QPointF o = KesPopupConfig::imageOffset();
    const QPointF t = KesPopupConfig::textPosition();
    const QString text = QStringLiteral("Canceled");
    const double tw = KesSpinnerTextView::sizeOfText(text).width();
    const double th = KesSpinnerTextView::sizeOfText(text).height();
    // The image offset is taken off at the top and at the bottom, which leaves the height an icon
    // or the spinner may fill.
    const double side = h - 2 * o.y();
    ASSERT_GT(tw, 20);

    struct Case {
        const char *name;
        QImage image;
        QString text;
        double width;     // of the window
        // Also tells the checks below whether something stands to the left of the text.
        double areaWidth; // of the spinner and shade view, 0 without
    };
    // With an offset of 5 both ways the side is 30, so a square needs 40 + 2p. The 512 by 256 icon
    // keeps its ratio of 2, is 60 wide and needs 70 + 2p. A QImage without height is null, so that
    // case must measure the same as text alone. With an icon and a text the two parts are rounded
    // down separately, and the text brings only its right inset.
    const Case cases[] = {
        {"spinner", QImage(), QString(), std::floor(2 * o.x() + side) + 2 * p, side},
        {"square icon", square(256), QString(), std::floor(2 * o.x() + side) + 2 * p, side},
        {"wide icon", QImage(512, 256, QImage::Format_ARGB32), QString(),
         std::floor(2 * o.x() + 2 * side) + 2 * p, 2 * side},
        {"text", QImage(), text, std::floor(2 * t.x() + tw) + 2 * p, 0},
        {"icon of no height and text", QImage(16, 0, QImage::Format_ARGB32), text,
         std::floor(2 * t.x() + tw) + 2 * p, 0},
        {"icon and text", square(64), text, std::floor(2 * o.x() + side) + std::floor(t.x() + tw) + 2 * p,
         side},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only a case with neither image nor text means the spinner. The same window runs through
        // all the cases, so a view left visible or a size left over from the case before would
        // show up here.
        if (c.image.isNull() && c.text.isEmpty())
            window().showSpinning();
        else
            window().showIcon(c.image, c.text);
        const QRectF frame = window().popupFrame();
        EXPECT_DOUBLE_EQ(frame.width(), c.width);
        EXPECT_DOUBLE_EQ(frame.height(), h);
        EXPECT_EQ(frame.center(), QPointF(500, 400)) << "centred on the center";
        const QRectF global = KesPopupScreens::toGlobal(frame);
        // Under the compositor the window reaches 10 points beyond its backdrop for the shadow.
        EXPECT_LE(std::abs(window().geometry().x() + 10 - global.x()), 0.5);
        EXPECT_LE(std::abs(window().geometry().y() + 10 - global.y()), 0.5);
        EXPECT_EQ(window().backgroundView()->geometry(), window().rect().adjusted(10, 10, -10, -10));

        // The spinner and the shade view are expected to take the same place, so one geometry
        // check serves whichever of them is in use.
        QWidget *area = c.image.isNull() && c.text.isEmpty() ? static_cast<QWidget *>(window().theSpinner())
                                                             : window().shadeView();
        // isVisibleTo asks whether the view would be visible with its window, so the answer does
        // not hang on whether the window itself is already on screen.
        EXPECT_EQ(window().theSpinner()->isVisibleTo(&window()), c.image.isNull() && c.text.isEmpty());
        EXPECT_EQ(window().shadeView()->isVisibleTo(&window()), !c.image.isNull() && c.image.height() > 0);
        EXPECT_EQ(window().textField()->isVisibleTo(&window()), !c.text.isEmpty());
        if (c.areaWidth > 0) {
            // Position and size are rounded one by one. The end padding shifts the area only
            // sideways; vertically it is inset by the offset alone.
            EXPECT_EQ(area->geometry(), QRect(int(std::round(o.x() + p)), int(std::round(o.y())),
                                              int(std::round(c.areaWidth)), int(std::round(side))));
        }
        if (!c.text.isEmpty()) {
            const QRect textFrame = window().textField()->geometry();
            // The text ends t.x before the content's right end, whatever comes before it.
            EXPECT_NEAR(frame.width() - p - (textFrame.x() + tw), t.x(), 0.5);
            // Widget coordinates run downwards while the text position counts from the bottom: for
            // a height of 40, a t.y of 10 and a text 18 high, the top is at 12.
            EXPECT_NEAR(textFrame.y(), h - t.y() - th, 0.5) << "t.y up from the bottom edge";
            // Measures from where the text's part begins: after the icon's part, or after the end
            // padding when there is no icon. The tolerance of 1 takes up the rounding down of the
            // widths.
            const double inset = textFrame.x() - (c.areaWidth > 0 ? std::floor(2 * o.x() + side) + p : p);
            EXPECT_NEAR(inset, c.areaWidth > 0 ? 0 : t.x(), 1) << "inset on the left only when alone";
            EXPECT_EQ(window().textField()->text(), c.text);
        }
    }
    // A height of 40 with an image offset of 5 leaves a square spinner of side 30.
    EXPECT_DOUBLE_EQ(side, 40 - 2 * o.y());
}

TEST_F(KesSpinnerWindowTest, FadesOutFromAnyThreadAndEndsHidden)
{
    window().showIcon(square(32), QString());
    ASSERT_TRUE(kestest::pumpUntil([&] { return shown(); }));
    std::thread caller([&] { window().fadeOutAfter(0.05); });
    // The main thread handles no events while it waits here, so fadeOutAfter must return without
    // needing it; a call that waited for the main thread would block the test for good.
    caller.join();
    ASSERT_TRUE(kestest::pumpUntil([&] { return hidden(); }));
    EXPECT_FALSE(window().hasPendingFade());
    EXPECT_FALSE(window().theSpinner()->isAnimating());
}

// Both calls are made before any event is handled, and the time is taken from before the first of
// them, so the elapsed time tells which delay took effect.
TEST_F(KesSpinnerWindowTest, ASecondFadeDelayReplacesTheFirst)
{
    window().showSpinning();
    ASSERT_TRUE(kestest::pumpUntil([&] { return shown(); }));
    QElapsedTimer clock;
    clock.start();
    window().fadeOutAfter(0.01);
    window().fadeOutAfter(0.4);
    ASSERT_TRUE(kestest::pumpUntil([&] { return hidden(); }));
    // The first delay would have ended it after about 0.2 s; the second one after 0.6 s (coarse timers
    // may fire a few percent early).
    EXPECT_GE(clock.elapsed(), 450);
}

TEST_F(KesSpinnerWindowTest, AShowingCancelsAPendingOrRunningFadeOrOneAskedForBeforeIt)
{
    // Each stage returns void because the ASSERT macros leave a function with a plain return. A
    // failed one therefore ends only its own lambda, and the loop below goes on.
    const struct {
        const char *name;
        // Starts the fade and returns once it is at the stage the showing should meet.
        std::function<void(KesSpinnerWindow &)> fade;
    } stages[] = {
        {"pending",
         [](KesSpinnerWindow &w) {
             w.fadeOutAfter(0.1);
             ASSERT_TRUE(kestest::pumpUntil([&] { return w.hasPendingFade(); }));
         }},
        {"running",
         [](KesSpinnerWindow &w) {
             w.fadeOutAfter(0);
             // Waits for an alpha clearly below the shown one, so the fade is known to be under
             // way; the check after it makes sure the fade has not already run out.
             ASSERT_TRUE(kestest::pumpUntil([&] { return w.alpha() < 0.7; }));
             ASSERT_GT(w.alpha(), 0.0);
         }},
        {"asked for just before",
         [](KesSpinnerWindow &w) {
             // Returns without pumping events, so anything the call left to the event loop is
             // still undelivered when the showing arrives.
             w.fadeOutAfter(0);
         }},
    };
    for (const auto &stage : stages) {
        SCOPED_TRACE(stage.name);
        window().showIcon(square(32), QStringLiteral("Done"));
        ASSERT_TRUE(kestest::pumpUntil([&] { return shown(); }));
        stage.fade(window());
        window().showSpinning();
        // Checked before any event is handled: the showing itself has to drop the pending fade.
        EXPECT_FALSE(window().hasPendingFade());
        // The timer and fade would have ended by now (0.1 + 0.2 s).
        kestest::pumpFor(400);
        EXPECT_TRUE(shown()) << "alpha " << window().alpha();
        EXPECT_TRUE(window().theSpinner()->isAnimating());
        // Must take effect at once, without pumping, and gives the next stage a hidden window to
        // start from.
        window().hideNow();
        EXPECT_TRUE(hidden());
    }
}

TEST_F(KesSpinnerWindowTest, WithoutACompositorTheWindowIsShapedAndStillHiddenAfterTheFade)
{
    // Set before the showing, so the window is placed and outlined without a compositor from the
    // start.
    m_compositor->setRunning(false);
    window().showIcon(QImage(), QStringLiteral("Canceled"));
    const QRegion shape = m_shape->boundingRegion(window().windowHandle());
    EXPECT_FALSE(shape.isEmpty()) << "the corners outside the outline are cut away";
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_TRUE(shape.contains(window().rect().center()));
    window().fadeOutAfter(0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return hidden(); }));
    m_compositor->setRunning(true);
    // Once a compositor runs again the cut-out must be gone, although the window is hidden by
    // then.
    EXPECT_TRUE(m_shape->boundingRegion(window().windowHandle()).isEmpty());
}

TEST_F(KesSpinnerWindowTest, SayNoShakesSidewaysAndEndsAtItsFrame)
{
    window().showIcon(KesBundleIcon::applicationImageNamed(QStringLiteral("cross")), QString());
    const QRect start = window().geometry();
    window().sayNo();
    EXPECT_TRUE(window().isShaking());
    int least = start.x();
    int most = start.x();
    // The condition doubles as a sampler: pumpUntil evaluates it again and again, and each time it
    // widens the range of positions seen until the shake is over.
    ASSERT_TRUE(kestest::pumpUntil([&] {
        least = std::min(least, window().x());
        most = std::max(most, window().x());
        return !window().isShaking();
    }));
    EXPECT_EQ(window().geometry(), start);
    // Sampling can miss the extreme positions, so only half the shift is demanded, while the
    // rounded shift is the limit. For a shift of 6.4 the window must pass 3.2 to either side and
    // stay within 6.
    const double shift = double(KesSpinnerWindow::kShakeFraction) * start.width();
    EXPECT_LT(least, start.x() - shift / 2) << "went left";
    EXPECT_GT(most, start.x() + shift / 2) << "then right";
    EXPECT_GE(least, start.x() - std::round(shift));
    EXPECT_LE(most, start.x() + std::round(shift));
}

TEST_F(KesSpinnerWindowTest, AShowingStopsAShakeWhereTheNewFrameIs)
{
    window().showIcon(square(32), QString());
    const int startX = window().x();
    window().sayNo();
    // Waits until the window has really moved, so the showing meets a shake in progress and not
    // one that is still at its start.
    ASSERT_TRUE(kestest::pumpUntil([&] { return window().x() != startX; }));
    window().setCenter(QPointF(300, 300));
    window().showIcon(QImage(), QStringLiteral("Later"));
    // Taken right after the showing and compared after a further wait, so a late shake step, or a
    // return to the old start around (500, 400), would be noticed.
    const QRect placed = window().geometry();
    EXPECT_FALSE(window().isShaking());
    kestest::pumpFor(350);
    EXPECT_EQ(window().geometry(), placed);
}

TEST_F(KesSpinnerWindowTest, EachReleaseTellsTheDelegateOnce)
{
    // The test holds its own reference, so the delegate outlives the checks whatever kind of
    // reference the window keeps.
    const auto delegate = std::make_shared<CountingDelegate>();
    window().setSpinnerDelegate(delegate);
    window().showSpinning();
    // Over the spinner: the views pass the click on to the window.
    QWidget *target = window().theSpinner();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Sends straight to the spinner and synchronously, so the delegate's list can be read right
    // after each call. On a release the set of buttons still held is empty, as Qt reports it for a
    // real one.
    const auto send = [&](QEvent::Type type) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress);
    EXPECT_TRUE(delegate->clicks.isEmpty()) << "the press alone is no click";
    send(QEvent::MouseButtonRelease);
    ASSERT_EQ(delegate->clicks.size(), 1);
    EXPECT_EQ(delegate->clicks[0], &window());
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    // Two in total after the second pair: neither press added a click, and the first release was
    // not reported again.
    EXPECT_EQ(delegate->clicks.size(), 2);
}

TEST_F(KesSpinnerWindowTest, AColourModeChangeRecoloursTheVisibleWindow)
{
    set(QStringLiteral("PopupColor"), QStringLiteral("light"));
    window().showIcon(square(32), QStringLiteral("Copied"));
    const QColor light = KesPopupConfig::foregroundColor();
    EXPECT_EQ(window().theSpinner()->color(), light);
    set(QStringLiteral("PopupColor"), QStringLiteral("dark"));
    const QColor dark = KesPopupConfig::foregroundColor();
    // Without two different colours the checks below would pass even if nothing had been
    // recoloured.
    ASSERT_NE(dark, light);
    // No new showing comes in between, so the change notice alone must have reached the spinner,
    // the shade and the text.
    EXPECT_EQ(window().theSpinner()->color(), dark);
    EXPECT_EQ(window().shadeView()->tintColor(), dark);
    EXPECT_EQ(window().textField()->textColor(), dark);
}

TEST_F(KesSpinnerWindowTest, TheShadeIsTheImagesShapeInTheTintAt70Percent)
{
    QImage art(4, 4, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    art.setPixelColor(1, 1, QColor(255, 0, 0));      // opaque
    art.setPixelColor(2, 2, QColor(0, 0, 255, 128)); // half covered
    // The target has the size of the art at a scale of 1, so pixels correspond one to one and can
    // be compared by position.
    const QImage shaded = KesShadedImageView::shadedImage(art, QColor(0, 200, 0), QSize(4, 4), 1);
    ASSERT_EQ(shaded.size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(shaded.pixel(0, 0)), 0);
    const QColor full = shaded.pixelColor(1, 1);
    EXPECT_NEAR(full.alphaF(), 0.7, 0.01);
    // The source pixel was pure red, so none of the image's own colour may survive; only its alpha
    // counts.
    EXPECT_EQ(full.red(), 0);
    EXPECT_NEAR(full.green(), 200, 2);
    // 128 of 255 is about half, and half of 0.7 is 0.35.
    EXPECT_NEAR(shaded.pixelColor(2, 2).alphaF(), 0.35, 0.02) << "coverage kept";
    EXPECT_TRUE(KesShadedImageView::shadedImage(QImage(), Qt::black, QSize(4, 4), 1).isNull());
}

// The window's content drawn as the screen shows it: clipped to the backdrop's outline.
QImage renderWindow(KesSpinnerWindow &window, double scale)
{
    // The backdrop alone, without the shadow's margin around it.
    const QRect backdrop = window.backgroundView()->geometry();
    QImage layer(backdrop.size() * scale, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    // The region limits drawing to the backdrop and puts its top left corner at the image's
    // origin, where the mask is drawn too. With DrawChildren alone the window's own background
    // stays out, so unpainted places remain transparent.
    window.render(&layer, QPoint(), QRegion(backdrop), QWidget::DrawChildren);
    QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(scale);
    mask.fill(Qt::transparent);
    QPainter shape(&mask);
    shape.setRenderHint(QPainter::Antialiasing);
    shape.fillPath(window.backgroundView()->maskPath(), Qt::black);
    shape.end();
    QPainter clip(&layer);
    // DestinationIn multiplies the layer by the mask's alpha: the inside stays, the outside
    // becomes transparent, and the smoothed edge keeps its partial coverage.
    clip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    clip.drawImage(QPointF(0, 0), mask);
    clip.end();
    return layer;
}

TEST_F(KesSpinnerWindowTest, ScreenshotsOfEveryFeedbackInLightAndDark)
{
    const QImage tickImage = KesBundleIcon::applicationImageNamed(QStringLiteral("tick"));
    const QImage crossImage = KesBundleIcon::applicationImageNamed(QStringLiteral("cross"));
    ASSERT_FALSE(tickImage.isNull());
    ASSERT_FALSE(crossImage.isNull());
    // Hides the fixture's shown() within this test, where the name means the window.
    KesSpinnerWindow &shown = window();
    for (const bool dark : {false, true}) {
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << (dark ? "dark" : "light") << " at " << scale);
            set(QStringLiteral("PopupColor"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            shown.setCenter(QPointF(400, 300));
            // Read again in each round, after the colour setting has changed, so the pictures use
            // the configured button height and not the fixture's 40.
            shown.setHeight(KesPopupConfig::buttonHeight());
            constexpr int margin = 16;
            QList<QImage> pictures;
            // Renders directly after the showing, before the next one reuses the same window. The
            // order of the calls fixes the indexes, and the check below relies on the tick alone
            // being at 1.
            const auto take = [&](const std::function<void()> &show) {
                show();
                pictures.append(renderWindow(shown, scale));
            };
            take([&] { shown.showSpinning(); });
            take([&] { shown.showIcon(tickImage, QString()); });
            take([&] { shown.showIcon(crossImage, QString()); });
            take([&] { shown.showIcon(QImage(), QStringLiteral("Canceled")); });
            take([&] { shown.showIcon(tickImage, QStringLiteral("Copied")); });
            int width = margin;
            int height = 0;
            for (const QImage &picture : pictures) {
                // Picture sizes are in device pixels and the layout is in points: a picture 100
                // pixels wide at a scale of 2 takes up 50, plus the margin.
                width += int(picture.width() / scale) + margin;
                height = std::max(height, int(picture.height() / scale));
            }
            QImage sheet(QSize(width, height + 2 * margin) * scale, QImage::Format_ARGB32_Premultiplied);
            sheet.setDevicePixelRatio(scale);
            sheet.fill(dark ? QColor(0x1f, 0x1f, 0x22) : QColor(0xe9, 0xe9, 0xec));
            QPainter painter(&sheet);
            int x = margin;
            for (const QImage &picture : pictures) {
                painter.drawImage(QPointF(x, margin), picture);
                x += int(picture.width() / scale) + margin;
            }
            painter.end();
            const QString file =
                QStringLiteral("feedback-%1-%2x.png").arg(dark ? "dark" : "light").arg(int(scale));
            EXPECT_TRUE(sheet.save(popuptest::artefactPath(file), "PNG"));

            // The backdrop is in the look's appearance and the tick in its foreground colour, inside its
            // area.
            const QImage tick = pictures[1];
            // Read after the last showing, the tick with a text. Its icon area is the one the tick
            // alone had, since both begin at the padding plus the offset and have the same side.
            const QRect area = shown.shadeView()->geometry();
            // Samples two points in from the left edge at half height, where there is backdrop and
            // no icon. pixel() counts device pixels, hence the scale.
            const int backdrop = QColor(tick.pixel(int(2 * scale), tick.height() / 2)).lightness();
            EXPECT_TRUE(dark ? backdrop < 100 : backdrop > 200) << backdrop;
            bool inked = false;
            // Looks for one pixel that differs from the backdrop by more than 100 in lightness and
            // stops there: on a backdrop of 240 the tick needs a pixel darker than 140.
            for (int y = int(area.top() * scale); y < int(area.bottom() * scale) && !inked; ++y)
                for (int xx = int(area.left() * scale); xx < int(area.right() * scale) && !inked; ++xx)
                    inked = std::abs(QColor(tick.pixel(xx, y)).lightness() - backdrop) > 100;
            EXPECT_TRUE(inked);
        }
    }
    shown.hideNow();
}

} // namespace
