/*
 * Checks the rounded outline drawn by XVDrawing against a table that gives each point relative to
 * an edge of the frame and the corner radius. The table is resolved for a concrete frame and
 * radius into the element list a QPainterPath should hold, and the two are compared one by one.
 * One test uses a radius that fits, the other a radius too large for the frame, which has to be
 * reduced first.
 */
#include "XVKit/XVDrawing.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Edge { MinX, MaxX, MinY, MaxY };

// A coordinate as an edge of the frame plus a multiple of the corner radius.
struct Coordinate {
    Edge edge;
    // Positive values go right or down, so an offset inward from a maximum edge is negative. With
    // the right edge at 210 and a radius of 12, -1.52866471 gives 210 - 18.34 = 191.66.
    double radii;
};

struct Point {
    Coordinate x, y;
};

enum class Step { Move, Line, Curve };

// Written as end point, first control point, second control point, one row per step of the outline.
struct Row {
    // Decides which points count: the control points are used for Curve only and stay zero for
    // Move and Line.
    Step step;
    Point end;
    Point control1;
    Point control2;
};

constexpr Edge kMinX = Edge::MinX;
constexpr Edge kMaxX = Edge::MaxX;
constexpr Edge kMinY = Edge::MinY;
constexpr Edge kMaxY = Edge::MaxY;

// Starts at the left end of the top side and runs clockwise on screen. Each corner is a curve, a
// short line and two more curves, followed by the straight side, except that the last corner
// closes the shape. The numbers near minimum and maximum edges differ in their last digits
// (1.52866483 and 1.52866471), so rows cannot be replaced by mirroring others.
const std::vector<Row> kOutline = {
    {Step::Move, {{kMinX, 1.52866483}, {kMinY, 0}}, {}, {}},
    {Step::Line, {{kMaxX, -1.52866471}, {kMinY, 0}}, {}, {}},
    {Step::Curve,
     {{kMaxX, -0.66993427}, {kMinY, 0.065496}},
     {{kMaxX, -1.08849323}, {kMinY, 0}},
     {{kMaxX, -0.86840689}, {kMinY, 0}}},
    {Step::Line, {{kMaxX, -0.63149399}, {kMinY, 0.074911}}, {}, {}},
    {Step::Curve,
     {{kMaxX, -0.07491176}, {kMinY, 0.63149399}},
     {{kMaxX, -0.37282392}, {kMinY, 0.16905899}},
     {{kMaxX, -0.16906013}, {kMinY, 0.37282401}}},
    {Step::Curve,
     {{kMaxX, 0}, {kMinY, 1.52866483}},
     {{kMaxX, 0}, {kMinY, 0.86840701}},
     {{kMaxX, 0}, {kMinY, 1.08849299}}},
    {Step::Line, {{kMaxX, 0}, {kMaxY, -1.52866471}}, {}, {}},
    {Step::Curve,
     {{kMaxX, -0.06549569}, {kMaxY, -0.66993493}},
     {{kMaxX, 0}, {kMaxY, -1.08849323}},
     {{kMaxX, 0}, {kMaxY, -0.86840689}}},
    {Step::Line, {{kMaxX, -0.07491111}, {kMaxY, -0.63149399}}, {}, {}},
    {Step::Curve,
     {{kMaxX, -0.63149399}, {kMaxY, -0.07491111}},
     {{kMaxX, -0.16905883}, {kMaxY, -0.37282392}},
     {{kMaxX, -0.37282392}, {kMaxY, -0.16905883}}},
    {Step::Curve,
     {{kMaxX, -1.52866471}, {kMaxY, 0}},
     {{kMaxX, -0.86840689}, {kMaxY, 0}},
     {{kMaxX, -1.08849323}, {kMaxY, 0}}},
    {Step::Line, {{kMinX, 1.52866483}, {kMaxY, 0}}, {}, {}},
    {Step::Curve,
     {{kMinX, 0.66993397}, {kMaxY, -0.06549569}},
     {{kMinX, 1.08849299}, {kMaxY, 0}},
     {{kMinX, 0.86840701}, {kMaxY, 0}}},
    {Step::Line, {{kMinX, 0.63149399}, {kMaxY, -0.07491111}}, {}, {}},
    {Step::Curve,
     {{kMinX, 0.074911}, {kMaxY, -0.63149399}},
     {{kMinX, 0.37282401}, {kMaxY, -0.16905883}},
     {{kMinX, 0.16906001}, {kMaxY, -0.37282392}}},
    {Step::Curve,
     {{kMinX, 0}, {kMaxY, -1.52866471}},
     {{kMinX, 0}, {kMaxY, -0.86840689}},
     {{kMinX, 0}, {kMaxY, -1.08849323}}},
    {Step::Line, {{kMinX, 0}, {kMinY, 1.52866483}}, {}, {}},
    {Step::Curve,
     {{kMinX, 0.065496}, {kMinY, 0.66993397}},
     {{kMinX, 0}, {kMinY, 1.08849299}},
     {{kMinX, 0}, {kMinY, 0.86840701}}},
    {Step::Line, {{kMinX, 0.074911}, {kMinY, 0.63149399}}, {}, {}},
    {Step::Curve,
     {{kMinX, 0.63149399}, {kMinY, 0.074911}},
     {{kMinX, 0.16906001}, {kMinY, 0.37282401}},
     {{kMinX, 0.37282401}, {kMinY, 0.16906001}}},
    {Step::Curve,
     {{kMinX, 1.52866483}, {kMinY, 0}},
     {{kMinX, 0.86840701}, {kMinY, 0}},
     {{kMinX, 1.08849299}, {kMinY, 0}}},
};

QPointF resolve(const Point &point, const QRectF &frame, double r)
{
    // QRectF::right() and bottom() are left + width and top + height, without the minus one of
    // QRect, so offsets start on the true edge.
    const auto value = [&](const Coordinate &c) {
        switch (c.edge) {
        case Edge::MinX:
            return frame.left() + c.radii * r;
        case Edge::MaxX:
            return frame.right() + c.radii * r;
        case Edge::MinY:
            return frame.top() + c.radii * r;
        case Edge::MaxY:
            return frame.bottom() + c.radii * r;
        }
        // Reached only by a value outside the enumeration; it gives the lambda a result on each
        // path.
        return 0.0;
    };
    return QPointF(value(point.x), value(point.y));
}

struct Element {
    QPainterPath::ElementType type;
    QPointF point;
};

// The path's elements as Qt stores them: a curve is its two control points then its end point.
std::vector<Element> expectedElements(const QRectF &frame, double r)
{
    std::vector<Element> elements;
    for (const Row &row : kOutline) {
        switch (row.step) {
        case Step::Move:
            elements.push_back({QPainterPath::MoveToElement, resolve(row.end, frame, r)});
            break;
        case Step::Line:
            elements.push_back({QPainterPath::LineToElement, resolve(row.end, frame, r)});
            break;
        case Step::Curve:
            // The table lists the end point first but Qt stores it last, so the three points are
            // pushed in another order than they are written.
            elements.push_back({QPainterPath::CurveToElement, resolve(row.control1, frame, r)});
            elements.push_back({QPainterPath::CurveToDataElement, resolve(row.control2, frame, r)});
            elements.push_back({QPainterPath::CurveToDataElement, resolve(row.end, frame, r)});
            break;
        }
    }
    return elements;
}

void expectOutline(const QPainterPath &path, const QRectF &frame, double r)
{
    const std::vector<Element> expected = expectedElements(frame, r);
    // The last curve ends on the starting point, so closing the path adds no line.
    ASSERT_EQ(path.elementCount(), static_cast<int>(expected.size()));
    // The count was asserted above, so expected[i] stays in range. That assertion leaves only this
    // helper; the calling test goes on.
    for (int i = 0; i < path.elementCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "element " << i);
        const QPainterPath::Element element = path.elementAt(i);
        EXPECT_EQ(element.type, expected[i].type);
        EXPECT_NEAR(element.x, expected[i].point.x(), 1e-9);
        EXPECT_NEAR(element.y, expected[i].point.y(), 1e-9);
    }
}

TEST(XVDrawing, SquircleFollowsTheOutlineTable)
{
    // Away from the origin and not square, so that mixing up two edges, or forgetting the frame's
    // offset, changes the result.
    const QRectF frame(10, 20, 200, 100);
    const QPainterPath path = XVDrawing::squircleWithFrame(frame, 12);
    expectOutline(path, frame, 12);
    // The curves may touch the edges of the frame but not bulge past them.
    EXPECT_EQ(path.boundingRect(), frame);
    EXPECT_TRUE(path.contains(frame.center()));
    EXPECT_FALSE(path.contains(QPointF(10.5, 20.5))); // the corner is cut away
    EXPECT_TRUE(path.contains(QPointF(110, 20.5)));   // the middle of a side is not
}

TEST(XVDrawing, SquircleRadiusIsLimitedByTheShorterSide)
{
    const QRectF frame(0, 0, 30, 10);
    // Two corners share the side of length 10 and each takes 1.52866483 radii of it, so the
    // largest radius that fits is 5 / 1.52866483, about 3.27. The 100 asked for is cut down to
    // that.
    const double r = 10 * 0.5 / 1.52866483;
    const QPainterPath path = XVDrawing::squircleWithFrame(frame, 100);
    expectOutline(path, frame, r);

    // The short sides have no straight part left; the long ones keep 30 − 2 × 5.
    // Element 34 is the line up the left side; it starts where the curve before it ends.
    const QPointF leftLineStart = path.elementAt(33);
    const QPointF leftLineEnd = path.elementAt(34);
    ASSERT_EQ(path.elementAt(34).type, QPainterPath::LineToElement);
    // Not exactly zero: the two ends use constants that differ in the seventh decimal, which
    // leaves a line of about 4e-7.
    EXPECT_NEAR(QLineF(leftLineStart, leftLineEnd).length(), 0, 1e-5);
    EXPECT_NEAR(QLineF(path.elementAt(0), path.elementAt(1)).length(), 20, 1e-5);
}

} // namespace
