#include "XVKit/XVProgramCode.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Segment = XVProgramCode::Segment;
using Range = XVProgramCode::Range;

constexpr quintptr kPage = 0x1000;

struct RangesCase {
    const char *name;
    QList<Segment> loads;
    QList<Segment> relro;
    bool textRelocations;
    QList<Range> expected;
};

class Shape {
public:
    virtual ~Shape() = default;
    virtual QString name() const = 0;
};

class Circle : public Shape {
public:
    QString name() const override { return QStringLiteral("circle"); }
};

// Kept out of the optimiser's sight so that the call goes through the vtable after the release.
volatile int circleKind = 1;

std::unique_ptr<Shape> makeShape()
{
    if (circleKind == 1)
        return std::make_unique<Circle>();
    return nullptr;
}

bool traced()
{
    QFile status(QStringLiteral("/proc/self/status"));
    return !status.open(QIODevice::ReadOnly) || !status.readAll().contains("TracerPid:\t0\n");
}

} // namespace

TEST(XVProgramCodeTest, ReleasesOnlyTheWholePagesThatAreNeverWritten)
{
    const QList<RangesCase> cases{
        {"a typical executable: two read-only loads, code and data",
         {{0x0, 0x94f40, false},
          {0x95000, 0x81db59, false},
          {0x8b3000, 0x1b242c, false},
          {0xa66cc8, 0xaee00, true}},
         {{0xa66cc8, 0x28338, false}},
         false,
         {{0x0, 0x94000}, {0x95000, 0x8b2000}, {0x8b3000, 0xa65000}}},
        {"relocated data shares a read-only load: cut out, rounded out to pages",
         {{0x10000, 0x8000, false}},
         {{0x12800, 0x1000, false}},
         false,
         {{0x10000, 0x12000}, {0x14000, 0x18000}}},
        {"a load that starts mid-page keeps its first page",
         {{0x20800, 0x2800, false}},
         {},
         false,
         {{0x21000, 0x23000}}},
        {"a load of less than one whole page gives nothing", {{0x30100, 0x800, false}}, {}, false, {}},
        {"code with relocations of its own keeps everything", {{0x0, 0x10000, false}}, {}, true, {}},
        {"a load inside a RELRO span gives nothing",
         {{0x40000, 0x2000, false}},
         {{0x3f000, 0x4000, false}},
         false,
         {}},
    };
    for (const RangesCase &c : cases)
        EXPECT_EQ(XVProgramCode::releasableRanges(c.loads, c.relro, c.textRelocations, kPage), c.expected)
            << c.name;
}

TEST(XVProgramCodeTest, TheProgramRunsOnAfterItsCodeIsReleased)
{
    if (traced())
        GTEST_SKIP() << "a debugger is attached, so nothing is released";
    static const char *const kWords[] = {"alpha", "bravo"};
    const std::unique_ptr<Shape> before = makeShape();

    EXPECT_GT(XVProgramCode::release(), 0);

    // Code, virtual calls (vtables are relocated, read-only data), tables of pointers and string data all
    // come back from the file as they were.
    const std::unique_ptr<Shape> after = makeShape();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->name(), QStringLiteral("circle"));
    EXPECT_EQ(before->name(), QStringLiteral("circle"));
    EXPECT_EQ(QString::fromLatin1(kWords[1]), QStringLiteral("bravo"));
    EXPECT_GT(XVProgramCode::release(), 0);
}
