#include "XVKit/XVPoint.h"

#include "XVKit/XVGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>

namespace {

TEST(XVPoint, WithinDistanceIsInclusiveAndRefusesNegativeDistances)
{
    const struct {
        double distance;
        XVPoint other;
        bool within;
    } cases[] = {
        {5, {3, 4}, true},   {4.999, {3, 4}, false}, {5, {-3, -4}, true},      {0, {0, 0}, true},
        {-1, {0, 0}, false}, {0, {0, 0.001}, false}, {1e9, {1e8, -1e8}, true}, {std::nan(""), {0, 0}, false},
    };
    const XVPoint origin(0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " to " << c.other.description().toStdString());
        EXPECT_EQ(origin.isWithinDistance(c.distance, c.other), c.within);
    }
}

TEST(XVPoint, CornerTestNeedsThePointInsideAndNearTwoEdges)
{
    const QRectF rect(0, 0, 100, 100);
    const struct {
        XVPoint point;
        bool nearCorner;
    } cases[] = {
        {{5, 5}, true},    {{95, 95}, true},    {{95, 5}, true},     {{5, 95}, true},  {{0, 0}, true},
        {{10, 10}, true},  {{89, 89}, true},    {{88.9, 89}, false}, {{50, 5}, false}, {{5, 50}, false},
        {{11, 11}, false}, {{100, 100}, false}, {{99, 99}, true},    {{-1, 5}, false}, {{5, 100}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.point.description().toStdString());
        EXPECT_EQ(c.point.isWithinDistance(10, rect), c.nearCorner);
    }
    // The rectangle's origin moves the edges with it.
    EXPECT_TRUE(XVPoint(205, 305).isWithinDistance(10, QRectF(200, 300, 100, 100)));
    EXPECT_FALSE(XVPoint(5, 5).isWithinDistance(10, QRectF(200, 300, 100, 100)));
}

TEST(XVPoint, DirectionChangeIsInDegreesWithinMinus180To180)
{
    const struct {
        const char *name;
        XVPoint p, a, b;
        double degrees;
    } cases[] = {
        {"left turn", {0, 0}, {1, 0}, {1, 1}, 90},
        {"right turn", {0, 0}, {1, 0}, {1, -1}, -90},
        {"straight on", {0, 0}, {1, 1}, {2, 2}, 0},
        {"reversal heading east", {0, 0}, {1, 0}, {0, 0}, 180},
        {"reversal heading west", {1, 0}, {0, 0}, {1, 0}, 180},
        {"reversal heading south", {0, 1}, {0, 0}, {0, 1}, 180},
        // atan2 gives −π for the first leg (y is −0) and π for the second.
        {"west across the branch cut", {0, 0}, {-1, -0.0}, {-2, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.p.directionChangeFromPoint(c.a, c.b), c.degrees, 1e-9);
    }

    // Heading 170° then heading −170°: a 20° left turn, not a 340° right one.
    const double rad = std::numbers::pi / 180;
    const XVPoint a(std::cos(170 * rad), std::sin(170 * rad));
    const XVPoint b(a.x() + std::cos(-170 * rad), a.y() + std::sin(-170 * rad));
    EXPECT_NEAR(XVPoint(0, 0).directionChangeFromPoint(a, b), 20, 1e-9);
}

TEST(XVPoint, AngleAndDistance)
{
    const XVPoint p(1, 1);
    EXPECT_DOUBLE_EQ(p.angleToPoint(XVPoint(1, 2)), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(p.angleToPoint(XVPoint(0, 1)), std::numbers::pi);
    EXPECT_DOUBLE_EQ(p.distanceToPoint(XVPoint(4, 5)), 5);
}

TEST(XVPoint, EqualPointsHashAlikeWithoutUndefinedConversions)
{
    const XVPoint a(1, 2);
    const XVPoint b = XVPoint::pointWithX(1, 2);
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), 37u);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqual(XVPoint(1, 2.0000001)));
    EXPECT_EQ(a.description(), "(1.000000, 2.000000)");

    // Negative sums wrap through the signed value; out-of-range and NaN sums saturate or give 0. Under
    // the sanitizer build a straight double-to-unsigned conversion would stop the test here.
    EXPECT_EQ(XVPoint(-1, 0).hash(), static_cast<std::size_t>(std::int64_t{-11}));
    EXPECT_EQ(XVPoint(0.5, 0.1).hash(), 6u);
    EXPECT_EQ(XVPoint(1e300, 0).hash(), static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(XVPoint(-1e300, 0).hash(), static_cast<std::size_t>(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(XVPoint(std::nan(""), 0).hash(), 0u);
    EXPECT_EQ(XVPoint(-std::numeric_limits<double>::infinity(), 0).hash(),
              static_cast<std::size_t>(std::numeric_limits<std::int64_t>::min()));

    // A point is equal to itself even when a coordinate is NaN.
    const XVPoint nanPoint(std::nan(""), 1);
    EXPECT_TRUE(nanPoint.isEqual(nanPoint));
    EXPECT_FALSE(nanPoint.isEqual(XVPoint(std::nan(""), 1)));

    QSet<XVPoint> set{a, b, XVPoint(2, 1)};
    EXPECT_EQ(set.size(), 2);
    std::unordered_set<XVPoint> stdSet{a, b, XVPoint(-3, -4)};
    EXPECT_EQ(stdSet.size(), 2u);
}

TEST(XVPoint, FlipAndMouseLocationUseTheFirstScreensHeight)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const double height = screen->geometry().height() * screen->devicePixelRatio();
    ASSERT_GT(height, 0);

    EXPECT_EQ(XVPoint(10, 20).flip(), XVPoint(10, height - 20));
    EXPECT_EQ(XVPoint(10, 20).flip().flip(), XVPoint(10, 20));

    QCursor::setPos(screen, 120, 45);
    if (QCursor::pos(screen) != QPoint(120, 45))
        GTEST_SKIP() << "the platform plugin does not move the cursor";
    EXPECT_EQ(XVPoint::currentFlippedMouseLocation(), XVPoint(120, 45));
    EXPECT_EQ(XVPoint::currentUnflippedMouseLocation(), XVPoint(120, height - 45));
}

} // namespace
