#include "XVKit/XVSpinningProgressIndicator.h"

#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

TEST(XVSpinningProgressIndicator, StartsStoppedWithEightBlackFins)
{
    const XVSpinningProgressIndicator spinner(QRect(0, 0, 32, 32));
    EXPECT_FALSE(spinner.isAnimating());
    EXPECT_EQ(spinner.position(), 0);
    EXPECT_EQ(spinner.numFins(), 8);
    EXPECT_EQ(spinner.color(), QColor(Qt::black));
    EXPECT_EQ(spinner.timer(), nullptr);
    EXPECT_EQ(spinner.geometry(), QRect(0, 0, 32, 32));
}

TEST(XVSpinningProgressIndicator, StepsRoundTheRingWhileAnimatingInAWindow)
{
    QWidget window;
    auto *spinner = new XVSpinningProgressIndicator(QRect(0, 0, 32, 32), &window);
    spinner->hide();
    window.show();

    spinner->startAnimation();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isVisible());
    ASSERT_NE(spinner->timer(), nullptr);
    EXPECT_TRUE(spinner->timer()->isValid());
    EXPECT_TRUE(spinner->timer()->repeats());
    EXPECT_DOUBLE_EQ(spinner->timer()->timeInterval(), 0.08);

    const auto timer = spinner->timer();
    spinner->startAnimation(); // already animating: nothing changes
    EXPECT_EQ(spinner->timer(), timer);

    std::vector<int> positions;
    ASSERT_TRUE(kestest::pumpUntil([&] {
        if (positions.empty() ? spinner->position() != 0 : spinner->position() != positions.back())
            positions.push_back(spinner->position());
        return positions.size() == 9;
    }));
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));

    spinner->stopAnimation();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(spinner->timer(), nullptr);
    EXPECT_FALSE(timer->isValid());
}

TEST(XVSpinningProgressIndicator, TimerFollowsTheViewIntoAndOutOfAWindow)
{
    XVSpinningProgressIndicator spinner(QRect(0, 0, 32, 32));
    spinner.startAnimation();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_EQ(spinner.timer(), nullptr);
    EXPECT_FALSE(spinner.isVisible()); // not opened as a window of its own

    QWidget window;
    window.show();
    spinner.setParent(&window);
    ASSERT_NE(spinner.timer(), nullptr);
    EXPECT_TRUE(spinner.timer()->isValid());
    EXPECT_TRUE(spinner.isVisible());

    const auto timer = spinner.timer();
    spinner.setParent(nullptr);
    EXPECT_EQ(spinner.timer(), nullptr);
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(spinner.isAnimating());

    spinner.setParent(&window);
    EXPECT_NE(spinner.timer(), nullptr);
    spinner.setParent(nullptr); // before the window goes

    // Moving a stopped indicator into a window starts nothing.
    XVSpinningProgressIndicator stopped;
    stopped.setParent(&window);
    EXPECT_EQ(stopped.timer(), nullptr);
    stopped.setParent(nullptr);
}

TEST(XVSpinningProgressIndicator, RingWithoutFinsNeitherStepsNorDraws)
{
    XVSpinningProgressIndicator spinner(QRect(0, 0, 16, 16));
    spinner.setNumFins(0);
    spinner.setPosition(3);
    spinner.updateFrame(nullptr);
    EXPECT_EQ(spinner.position(), 0);
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    spinner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}

// The colour at the middle of the fin drawn at the angle, clockwise from the top.
QColor finMiddle(const QImage &image, double degreesClockwise)
{
    const double size = image.width();
    const double radius = size * (0.234375 + 0.421875) / 2;
    const double angle = degreesClockwise * std::numbers::pi / 180.0;
    const int x = static_cast<int>(std::floor(size / 2 + radius * std::sin(angle)));
    const int y = static_cast<int>(std::floor(size / 2 - radius * std::cos(angle)));
    return image.pixelColor(x, y);
}

TEST(XVSpinningProgressIndicator, LeadingFinIsFullAndTheOthersFadeBehindIt)
{
    struct Case {
        int numFins;
        int position;
        QColor color;
    };
    for (const Case &c :
         {Case{12, 3, QColor(Qt::black)}, Case{8, 0, QColor(200, 0, 0)}, Case{8, 7, QColor(0, 90, 255)}}) {
        SCOPED_TRACE(testing::Message() << c.numFins << " fins at " << c.position);
        XVSpinningProgressIndicator spinner(QRect(0, 0, 64, 64));
        spinner.setNumFins(c.numFins);
        spinner.setPosition(c.position);
        spinner.setColor(c.color);
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        spinner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        const double step = 360.0 / c.numFins;
        for (int i = 0; i < c.numFins; ++i) {
            SCOPED_TRACE(testing::Message() << "fin " << i);
            // Fin i trails the leading fin by i steps, counter-clockwise.
            const QColor pixel = finMiddle(image, (c.position - i) * step);
            EXPECT_NEAR(pixel.alphaF(), 1.0 - double(i) / c.numFins, 0.02);
            EXPECT_NEAR(pixel.red(), c.color.red(), 2);
            EXPECT_NEAR(pixel.green(), c.color.green(), 2);
            EXPECT_NEAR(pixel.blue(), c.color.blue(), 2);
        }
        // Between two fins, nothing.
        EXPECT_LT(finMiddle(image, (c.position + 0.5) * step).alphaF(), 0.2);
    }
}

} // namespace
