#include "XVKit/XVGeometry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

TEST(XVGeometry, AspectFitRectEnclosesTheBoxAndShrinksWithTheScale)
{
    const struct {
        double a, b, c, d, s;
        QRectF expected;
    } cases[] = {
        {200, 100, 1, 1, 1, {0, -50, 200, 200}}, // box wider than the aspect
        {200, 100, 1, 1, 2, {50, 0, 100, 100}},  // the same, halved about the centre
        {100, 200, 1, 1, 1, {-50, 0, 200, 200}}, // box taller than the aspect
        {100, 100, 1, 1, 1, {0, 0, 100, 100}},   // equal aspects take the height branch
        {160, 90, 4, 3, 1, {0, -15, 160, 120}},  // 16:9 box, 4:3 aspect
        {90, 160, 2, 1, 1, {-115, 0, 320, 160}}, // portrait box, landscape aspect
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "x" << c.b << " " << c.c << ":" << c.d << " s" << c.s);
        const QRectF rect = XVAspectFitRect(c.a, c.b, c.c, c.d, c.s);
        expectRect(rect, c.expected);
        if (c.s == 1) {
            EXPECT_TRUE(rect.contains(QRectF(0, 0, c.a, c.b)));
        }
    }
}

TEST(XVGeometry, RectangleArithmetic)
{
    const QRectF r(10, 20, 100, 50);
    EXPECT_EQ(XVRectCenter(r), QPointF(60, 45));
    expectRect(XVRectOffset(r, {-5, 7}), {5, 27, 100, 50});
    expectRect(XVRectCenteredInRect({40, 10}, r), {40, 40, 40, 10});
    expectRect(XVRectCenteredInRect({140, 70}, r), {-10, 10, 140, 70});
    expectRect(XVRectCenteredInSize({40, 10}, {100, 50}), {30, 20, 40, 10});
    expectRect(XVRectOutset(r, 3), {7, 17, 106, 56});
    expectRect(XVRectOutset(r, -5), {15, 25, 90, 40});
    expectRect(XVRectScaledAboutCenter(r, 0.5), {35, 32.5, 50, 25});
    expectRect(XVRectScaledAboutCenter(r, 2), {-40, -5, 200, 100});
    expectRect(XVRectWithSize(3, 4), {0, 0, 3, 4});
    EXPECT_EQ(XVPointAdd({1, 2}, {-3, 5}), QPointF(-2, 7));
    EXPECT_EQ(XVPointScale(QPointF(1.5, -2), 2), QPointF(3, -4));
    EXPECT_EQ(XVPointScale(QSizeF(16, 9), 2), QSizeF(32, 18));
    EXPECT_DOUBLE_EQ(XVPointDistance({1, 1}, {4, 5}), 5);
}

TEST(XVGeometry, ClampTakesTheLowerBoundFirst)
{
    EXPECT_EQ(XVClamp(20, 0.05, 10), 10);
    EXPECT_EQ(XVClamp(0, 0.05, 10), 0.05);
    EXPECT_EQ(XVClamp(3, 0.05, 10), 3);
    // With crossed bounds the lower one wins for values below it, the upper one otherwise.
    EXPECT_EQ(XVClamp(0, 5, 1), 5);
    EXPECT_EQ(XVClamp(7, 5, 1), 1);
}

class XVGeometryScreen : public testing::Test {
protected:
    void SetUp() override
    {
        m_screen = QGuiApplication::primaryScreen();
        ASSERT_NE(m_screen, nullptr);
        const double ratio = m_screen->devicePixelRatio();
        const QRect frame = m_screen->geometry();
        const QRect visible = m_screen->availableGeometry();
        m_frame = QRectF(frame.x(), frame.y(), frame.width() * ratio, frame.height() * ratio);
        m_visible = QRectF(frame.x() + (visible.x() - frame.x()) * ratio,
                           frame.y() + (visible.y() - frame.y()) * ratio, visible.width() * ratio,
                           visible.height() * ratio);
    }

    QScreen *m_screen = nullptr;
    QRectF m_frame;
    QRectF m_visible;
};

TEST_F(XVGeometryScreen, FlipRectUsesTheFirstScreensHeightBothWays)
{
    const double h = m_frame.height();
    EXPECT_EQ(XVFirstScreenHeight(), h);
    expectRect(XVFlipRect({10, 20, 30, 40}), {10, h - 60, 30, 40});
    expectRect(XVFlipRect(XVFlipRect({10, 20, 30, 40})), {10, 20, 30, 40});
}

TEST_F(XVGeometryScreen, VisibleFrameIsFoundWithLeftAndBottomEdgesInclusive)
{
    // The one screen's frame in unflipped coordinates.
    const QRectF frame = XVFlipRect(m_frame);
    const QRectF visible = XVFlipRect(m_visible);
    const struct {
        QPointF point;
        bool found;
    } cases[] = {
        {XVRectCenter(frame), true},
        {frame.topLeft(), true}, // left and bottom edges (unflipped y is the bottom)
        {{frame.right() - 0.5, frame.bottom() - 0.5}, true},
        {{frame.right(), frame.y() + 1}, false},  // right edge: x equal to the width
        {{frame.x() + 1, frame.bottom()}, false}, // top edge
        {{frame.x() - 1, frame.y() + 1}, false},
        {{frame.x() + 1, frame.y() - 1}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y());
        expectRect(XVVisibleFrameForPoint(c.point), c.found ? visible : QRectF());
    }
}

TEST(XVGeometry, ImageWithDrawingHandlerDrawsEachTimeAtTheDestination)
{
    int calls = 0;
    QRectF lastDestination;
    const QIcon icon = XVImageWithDrawingHandler({16, 8}, [&](QPainter &painter, const QRectF &destination) {
        ++calls;
        lastDestination = destination;
        painter.fillRect(destination, Qt::red);
        return true;
    });
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 8)});
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(64, 32));

    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(4, 6, 20, 10));
        icon.paint(&painter, QRect(0, 30, 8, 4));
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastDestination, QRectF(0, 30, 8, 4));
    EXPECT_EQ(canvas.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(30, 20).alpha(), 0);

    const QPixmap pixmap = icon.pixmap(QSize(32, 16));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(pixmap.toImage().pixelColor(31, 15), QColor(Qt::red));

    EXPECT_TRUE(XVImageWithDrawingHandler({16, 16}, nullptr).isNull());
    EXPECT_TRUE(XVImageWithDrawingHandler({0, 16}, [](QPainter &, const QRectF &) { return true; }).isNull());
    EXPECT_TRUE(XVImageWithDrawingHandler({std::nan(""), 16}, [](QPainter &, const QRectF &) {
                    return true;
                }).isNull());
}

} // namespace
