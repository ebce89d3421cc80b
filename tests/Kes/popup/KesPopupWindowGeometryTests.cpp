// Where the popup window puts its rows: the root bar beside the pointer, child bars and dropdowns, the
// rules that keep them on the screen's available area, what is remembered across rebuilds, clicks on
// its transparent parts, and showing and hiding with and without a compositor.

#include "PopupRowsFixture.h"

#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowContentView.h"
#include "Kes/popup/KesPopupWindowMenuView.h"
#include "Platform/inputshape/fake/FakeInputShape.h"
#include "XVKit/XVAdditions.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace {

using popuptest::PopupRowsTest;
using B = KesPopupWindowButton;
using Row = KesPopupWindowButtonRow;
using ArrangedRow = KesPopupWindowArrangedRow;
using Anchor = KesPopupWindow::HorizontalAnchor;

// A bare arranged bar of a width, as the frame rules see it.
ArrangedRow::Ptr bar(double width, const QString &identifier = "root", bool preserves = false)
{
    // The row has no buttons and its size is set by hand, so the frame rules can be checked
    // against round numbers that don't depend on font metrics.
    auto row = std::make_shared<ArrangedRow>();
    row->layout = Row::buttonRowWithButtons({}, identifier, QRectF(), 0, preserves);
    row->width = width;
    row->height = 28;
    return row;
}

// A bare arranged menu of items 22 points high.
ArrangedRow::Ptr menu(int items, double width, const QRectF &anchor = QRectF())
{
    auto row = std::make_shared<ArrangedRow>();
    row->layout = Row::buttonRowWithButtons({}, "menu", anchor, 0, false);
    row->vertical = true;
    // Item bottoms are measured down from the top of the menu, 22, 44 and 66 for three items.
    // dropdownHeightForRow cuts a menu at one of these values, so the last of them has to agree
    // with naturalHeight.
    for (int i = 1; i <= items; ++i)
        row->lineBottoms.append(22.0 * i);
    row->naturalHeight = 22.0 * items;
    // The natural size stays what the items ask for, while dropdownFrameForArrangedRow overwrites
    // width and height with what the screen allows.
    row->naturalWidth = width;
    row->width = width;
    row->height = row->naturalHeight;
    return row;
}

// Drives the fixture's window through its static frame rules and through whole prepare, append and
// remove cycles. Frames have their origin at the bottom left with y growing upwards, so a row
// below another has the smaller y; widget geometry inside the window grows downwards as usual in
// Qt.
class KesPopupWindowGeometryTest : public PopupRowsTest {
protected:
    // Sends a press where the window system would: to the deepest widget under the point.
    void pressAt(QPoint windowPoint)
    {
        // childAt gives null where no child widget lies under the point, and the window itself
        // then takes the event.
        QWidget *target = m_window->childAt(windowPoint);
        if (!target)
            target = m_window.get();
        const QPointF local = target->mapFrom(m_window.get(), QPointF(windowPoint));
        // The event goes straight to the widget through sendEvent, so no real pointer or mapped
        // window is needed. Its position must therefore already be in the target's own
        // coordinates.
        QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // On a release the button is named as the cause but is no longer among those held down,
        // which is why the held set is empty here and not in the press.
        QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    // Preserving is the default here: a later root row under the same identifier keeps the saved
    // origin unless the test asks otherwise or resets the stack.
    Row::Ptr rootRow(const QList<B *> &buttons, bool preserves = true)
    {
        return Row::buttonRowWithButtons(buttons, "root", QRectF(), 0, preserves);
    }
};

// Without an anchor the bar is centred on the pointer. Below it, the bar's top edge is 15.5 under
// the pointer: 500 - 15.5 - 28 = 456.5, which rounds to 457. Above it, the bottom edge is at 500 +
// 15.5 = 515.5, which rounds to 516.
TEST_F(KesPopupWindowGeometryTest, TheRootBarSitsBesideThePointer)
{
    // The expected frames are built on this distance, so the test stops here if the configuration
    // gives another.
    ASSERT_DOUBLE_EQ(KesPopupConfig::pointerDistance(), 15.5);
    const QRectF large(0, 0, 2000, 1200);
    struct Case {
        const char *name;
        double width;
        QPointF pointer;
        // 1 puts the bar below the pointer, 0 above it.
        qint32 side;
        // An empty anchor means centring on the pointer. Kind 1 sets the left edge at the given x,
        // and kind 2 the right edge, so a bar 200 wide anchored with its right edge at 320 starts
        // at 120.
        Anchor anchor;
        QRectF safe;
        QRectF expected;
    };
    // A bar of 400 can't fit an area of 300, so the pointer decides which end runs over. At 10 it
    // is nearer the left edge than half the bar, so the bar starts at 0; at 290 the bar ends at
    // 300 and starts at -100. In the last case 20 - 43.5 = -23.5 is lifted to 0.
    const Case cases[] = {
        {"below the pointer", 200, {500, 500}, 1, {}, large, {400, 457, 200, 28}},
        {"above the pointer", 200, {500, 500}, 0, {}, large, {400, 516, 200, 28}},
        {"wider than the area, near its left edge",
         400,
         {10, 150},
         1,
         {},
         {0, 0, 300, 300},
         {0, 107, 400, 28}},
        {"wider than the area, near its right edge",
         400,
         {290, 150},
         1,
         {},
         {0, 0, 300, 300},
         {-100, 107, 400, 28}},
        {"left edge at an anchor", 200, {500, 500}, 1, {1, 120}, large, {120, 457, 200, 28}},
        {"right edge at an anchor", 200, {500, 500}, 1, {2, 320}, large, {120, 457, 200, 28}},
        {"an anchor still keeps to the area", 200, {500, 500}, 1, {1, -50}, large, {0, 457, 200, 28}},
        {"below, near the bottom: held above the bottom edge",
         200,
         {500, 20},
         1,
         {},
         large,
         {400, 0, 200, 28}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rule itself returns unrounded origins such as 456.5; rounding is a separate step,
        // applied here before comparing with whole numbers.
        const QRectF frame = KesPopupWindow::roundFrameOrigin(
            m_window->rootFrameForArrangedRow(bar(c.width), c.pointer, c.side, c.anchor, c.safe));
        EXPECT_EQ(frame, c.expected);
    }
}

// The offset is how far the box's start lies before the point, so the start is the point minus the
// offset. The preferred offset holds until one end of the box would leave the range.
TEST_F(KesPopupWindowGeometryTest, OffsetClampAndRoundingRules)
{
    // constrainedOffsetForBoxSide: side, point, min, max, preferred offset.
    EXPECT_DOUBLE_EQ(KesPopupWindow::constrainedOffsetForBoxSide(100, 500, 0, 1000, 50), 50);
    // The point is just 20 from the minimum, so the offset shrinks from 50 to 20 and the box
    // starts at 0.
    EXPECT_DOUBLE_EQ(KesPopupWindow::constrainedOffsetForBoxSide(100, 20, 0, 1000, 50), 20);
    // With 10 left to the maximum, 90 of the box's 100 must lie before the point, so the box runs
    // from 900 to 1000.
    EXPECT_DOUBLE_EQ(KesPopupWindow::constrainedOffsetForBoxSide(100, 990, 0, 1000, 50), 90);
    // A box wider than the range is pushed to end at the maximum, past the minimum.
    EXPECT_DOUBLE_EQ(KesPopupWindow::constrainedOffsetForBoxSide(300, 100, 0, 200, 50), 200);
    // clampOrigin: origin, length, min, max.
    EXPECT_DOUBLE_EQ(KesPopupWindow::clampOrigin(50, 100, 0, 1000), 50);
    // clampOrigin works on the start of a box and not on an offset. When the box can't fit it
    // favours the minimum, the opposite of the offset rule above.
    EXPECT_DOUBLE_EQ(KesPopupWindow::clampOrigin(-5, 100, 0, 1000), 0);
    EXPECT_DOUBLE_EQ(KesPopupWindow::clampOrigin(950, 100, 0, 1000), 900);
    EXPECT_DOUBLE_EQ(KesPopupWindow::clampOrigin(500, 1000, 10, 1000), 10) << "too long: at the minimum";
    // Halves round away from zero, so -0.5 becomes -1. The size is left as it is, fractions
    // included.
    EXPECT_EQ(KesPopupWindow::roundFrameOrigin(QRectF(0.5, -0.5, 3.25, 4)), QRectF(1, -1, 3.25, 4));
    EXPECT_EQ(KesPopupWindow::roundFrameOrigin(QRectF(2.4, 456.5, 1, 1)), QRectF(2, 457, 1, 1));
    EXPECT_DOUBLE_EQ(KesPopupWindow::vOffsetForPointerSide(1), 43.5);
    EXPECT_DOUBLE_EQ(KesPopupWindow::vOffsetForPointerSide(0), -15.5);
    // A side other than 0 counts as below: 15.5 of distance plus the bar's 28 gives 43.5.
    EXPECT_DOUBLE_EQ(KesPopupWindow::vOffsetForPointerSide(5), 43.5);
}

// A menu that must be cut ends on an item's bottom edge, so no item shows in part, and two items
// stay visible even where the room is smaller.
TEST_F(KesPopupWindowGeometryTest, DropdownHeightsEndOnAnItemAndKeepTwoItems)
{
    const auto ten = menu(10, 150);
    struct Case {
        double room;
        double expected;
    };
    // A room of 100 fits four items, since 4 * 22 = 88 and a fifth would need 110. Rooms of 30, 10
    // and 43.9 are below two items and still give 44.
    const Case cases[] = {{1000, 220}, {220, 220}, {100, 88}, {30, 44}, {10, 44}, {43.9, 44}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_DOUBLE_EQ(KesPopupWindow::dropdownHeightForRow(ten, c.room), c.expected);
    }
    const auto empty = menu(0, 150);
    // With no item bottoms to end on, the height is the room rounded down to a whole number.
    empty->naturalHeight = 500;
    EXPECT_DOUBLE_EQ(KesPopupWindow::dropdownHeightForRow(empty, 99.7), 99);
}

// From a bar, a dropdown goes one gap of 5 below its source, or above if it doesn't fit below and
// there is more room there. From another menu it opens sideways, 3 clear of the source.
TEST_F(KesPopupWindowGeometryTest, DropdownsOpenBelowAboveOrBesideTheirSource)
{
    const QRectF safe(0, 0, 1000, 1000);
    const auto barRow = bar(300);
    struct Case {
        const char *name;
        int items;
        QRectF anchor;
        // Chooses the kind of the previous row, which decides between opening below or above and
        // cascading sideways.
        bool fromMenu;
        // The frame of the row the dropdown comes from. In the third case it reaches up to 1000,
        // which leaves nothing above and forces a scrolled menu below.
        QRectF previous;
        QRectF expected;
    };
    // Below a source at 600 the menu's top is at 595, so 66 of height starts at 529. With a source
    // at 150 there is room for 145: six items give 132, the frame starts at 13, and the width
    // grows by 12 because the menu scrolls. Cascading right starts at 250 + 3 = 253; from a source
    // ending at 950 that would pass 1000, so the menu goes left to 800 - 3 - 150 = 647.
    const Case cases[] = {
        {"below a bar button", 3, {120, 600, 40, 28}, false, {100, 600, 300, 28}, {120, 529, 150, 66}},
        {"too little room below, more above: above",
         10,
         {120, 50, 40, 28},
         false,
         {100, 50, 300, 28},
         {120, 83, 150, 220}},
        {"scrolled below when below has more room",
         10,
         {120, 150, 40, 28},
         false,
         {100, 150, 300, 850},
         {120, 13, 162, 132}},
        {"kept inside the right edge",
         3,
         {950, 600, 40, 28},
         false,
         {100, 600, 300, 28},
         {850, 529, 150, 66}},
        {"cascading to the right, first item level with the source",
         3,
         {100, 450, 150, 22},
         true,
         {100, 300, 150, 200},
         {253, 406, 150, 66}},
        {"cascading to the left past the right edge",
         3,
         {800, 450, 150, 22},
         true,
         {800, 300, 150, 200},
         {647, 406, 150, 66}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = menu(c.items, 150, c.anchor);
        const auto previous = c.fromMenu ? menu(5, 150) : barRow;
        const QRectF frame = KesPopupWindow::dropdownFrameForArrangedRow(row, previous, c.previous, safe);
        EXPECT_EQ(frame, c.expected);
        // The call also writes the size it settled on into the row, and the backdrop frame has to
        // follow it, or the menu would be drawn at its natural size.
        EXPECT_DOUBLE_EQ(row->width, c.expected.width());
        EXPECT_DOUBLE_EQ(row->height, c.expected.height());
        EXPECT_EQ(row->backgroundLocalFrameValues, QList<QRectF>{QRectF(QPointF(), c.expected.size())});
    }
}

TEST_F(KesPopupWindowGeometryTest, TheExtendedFrameReachesPastThePointer)
{
    // Below the pointer: the frame grows up to pointerDistance above it; above: down to below it.
    EXPECT_EQ(KesPopupWindow::extendFrame(QRectF(400, 457, 200, 28), {500, 500}),
              QRectF(400, 457, 200, 58.5));
    // The bar starts at 516 and the pointer is at 500, so the frame grows down to 500 - 15.5 =
    // 484.5 while its top stays at 544.
    EXPECT_EQ(KesPopupWindow::extendFrame(QRectF(400, 516, 200, 28), {500, 500}),
              QRectF(400, 484.5, 200, 59.5));
    // A pointer already inside the frame leaves it unchanged.
    EXPECT_EQ(KesPopupWindow::extendFrame(QRectF(400, 490, 200, 28), {500, 500}), QRectF(400, 490, 200, 28));

    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy", "Paste"}))}, {500, 500}, 1);
    const QRectF frame = m_window->popupFrame();
    EXPECT_DOUBLE_EQ(m_window->extendedFrame().y() + m_window->extendedFrame().height(), 515.5);
    // With a second row in the stack the extension is dropped and the extended frame is just the
    // union of the rows.
    auto child = Row::buttonRowWithButtons(buttons({"Sub"}), "child", frame, 0, false);
    m_window->appendPopupButtonRow(child, {500, 500}, 1);
    EXPECT_EQ(m_window->extendedFrame(), m_window->popupFrame());
}

// Follows one stack through prepare, append and remove, comparing the frames on the screen with
// the widget positions inside the window after the steps that change them.
TEST_F(KesPopupWindowGeometryTest, TheWindowTakesTheUnionOfItsRowsAndPlacesThemInside)
{
    QList<B *> root = buttons({"Copy", "Paste", "Search"});
    m_window->preparePopupWithButtonRows({rootRow(root)}, {500, 500}, 1);
    const QRectF rootFrame = m_window->popupFrame();
    EXPECT_DOUBLE_EQ(rootFrame.y(), 457);
    EXPECT_EQ(m_window->visibleRowScreenFrames().value("root"), rootFrame);
    // Under the compositor the window reaches 10 points beyond the rows for their shadow.
    EXPECT_EQ(m_window->geometry(), KesPopupScreens::toGlobal(rootFrame).toRect().adjusted(-10, -10, 10, 10));
    EXPECT_EQ(m_window->contentView()->geometry(), QRect(QPoint(10, 10), rootFrame.size().toSize()));

    // A child bar one gap below, centred under its source.
    const QRectF source(rootFrame.x() + 10, rootFrame.y(), 40, 28);
    auto child = Row::buttonRowWithButtons(buttons({"One", "Two"}), "child", source, 0, false);
    m_window->appendPopupButtonRow(child, {500, 500}, 1);
    const QRectF childFrame = m_window->visibleRowScreenFrames().value("child");
    // A bar of 28 plus a gap of 5 puts the child 33 lower, at 424. The union then runs from 424 up
    // to the root bar's top at 485.
    EXPECT_DOUBLE_EQ(childFrame.y(), 457 - 33);
    const auto rows = m_window->visibleArrangedRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(childFrame.x(), std::round(rootFrame.x() + 30 - rows[1]->alignmentOffset));
    const QRectF frame = m_window->popupFrame();
    EXPECT_DOUBLE_EQ(frame.y(), childFrame.y());
    EXPECT_DOUBLE_EQ(frame.y() + frame.height(), 485);
    // In the content view the root bar is at the top, the child one gap under it.
    EXPECT_EQ(rows[0]->backgroundViews[0]->y(), 0);
    EXPECT_EQ(rows[1]->backgroundViews[0]->y(), 33);
    EXPECT_EQ(rows[1]->backgroundViews[0]->x(), int(childFrame.x() - frame.x()));

    // Taking the child away gives its backdrop back and shrinks the window.
    EXPECT_TRUE(m_window->removeLastPopupButtonRow({500, 500}, 1));
    EXPECT_EQ(m_window->popupFrame(), rootFrame);
    EXPECT_EQ(m_window->nextSegmentBackgroundViewIndex(), 1);
    EXPECT_FALSE(m_window->removeLastPopupButtonRow({500, 500}, 1));
    EXPECT_EQ(m_window->visibleArrangedRows().size(), 1);

    // An empty list changes nothing.
    m_window->preparePopupWithButtonRows({}, {0, 0}, 1);
    EXPECT_EQ(m_window->popupFrame(), rootFrame);
}

// The origin is stored under the row's identifier. The preserves flag decides whether a rebuilt
// row takes all of it or just the height, and resetRowStackLayout clears it.
TEST_F(KesPopupWindowGeometryTest, ARebuiltRowKeepsItsPlace)
{
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy"}), true)}, {500, 500}, 1);
    const QRectF first = m_window->popupFrame();
    // Preserving: the saved origin, the new size, wherever the pointer went.
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy", "Paste", "Look Up"}), true)}, {900, 100},
                                         1);
    const QRectF second = m_window->popupFrame();
    EXPECT_EQ(second.topLeft(), first.topLeft());
    EXPECT_GT(second.width(), first.width());

    // Not preserving: the saved height, lined up with the anchor (the next page's continuation button
    // where the pressed one was).
    B *more = button("", B::RoleMore);
    // Anchor kind 2 lines up right edges. The pressed button ends at 700 + 30 = 730, so the new
    // row is shifted until its own continuation button ends there too.
    const QRectF pressed(700, second.y(), 30, 28);
    auto nextPage = Row::buttonRowWithButtons(QList<B *>{button("Next")} << more, "root", pressed, 2, false);
    // The pointer and side differ from before on purpose: neither may move a row whose place is
    // remembered.
    m_window->preparePopupWithButtonRows({nextPage}, {100, 900}, 0);
    const QRectF third = m_window->popupFrame();
    EXPECT_DOUBLE_EQ(third.y(), second.y());
    const auto row = m_window->visibleArrangedRows().first();
    EXPECT_DOUBLE_EQ(third.x(), 730 - row->alignmentOffset);
    EXPECT_DOUBLE_EQ(row->alignmentOffset, KesPopupWindow::horizontalRightOffsetForButton(more));

    // After a reset nothing is remembered: the bar goes beside the pointer again.
    m_window->resetRowStackLayout();
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy"}), true)}, {500, 500}, 1);
    EXPECT_EQ(m_window->popupFrame(), first);
}

// The root bar would start at 40 - 43.5 = -3.5 and is held at 0. A child 33 below it would start
// at -33, so the whole stack moves up by 33 and the gap between the rows is kept.
TEST_F(KesPopupWindowGeometryTest, RowsThatRunBelowTheAreaPushTheStackUp)
{
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy", "Paste"}))}, {500, 40}, 1);
    EXPECT_DOUBLE_EQ(m_window->popupFrame().y(), 0) << "the root bar alone is held on the area";
    auto child = Row::buttonRowWithButtons(buttons({"Sub"}), "child", QRectF(500, 0, 20, 28), 0, false);
    m_window->appendPopupButtonRow(child, {500, 40}, 1);
    EXPECT_DOUBLE_EQ(m_window->visibleRowScreenFrames().value("child").y(), 0);
    EXPECT_DOUBLE_EQ(m_window->visibleRowScreenFrames().value("root").y(), 33);
}

TEST_F(KesPopupWindowGeometryTest, AStackStaysOnTheScreenItFirstAppearedOn)
{
    const QRectF left(0, 0, 1000, 800);
    const QRectF right(1000, 0, 1000, 800);
    // Splits the plane at x = 1000 into two screens. The first pointer, at 990, ties the stack to
    // the left one.
    m_window->setVisibleFrameProvider([&](QPointF p) { return p.x() < 1000 ? left : right; });
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy", "Paste"}))}, {990, 400}, 1);
    EXPECT_LE(m_window->popupFrame().right(), 1000);
    // The pointer moved to the other screen and the rebuilt row is anchored there; it keeps to the first.
    m_window->preparePopupWithButtonRows(
        {Row::buttonRowWithButtons(buttons({"Copy", "Paste", "Search"}), "root", QRectF(1500, 400, 0, 0), 0,
                                   false)},
        {1500, 400}, 1);
    // Centred on 1500 the row would lie wholly on the right screen; held to the left one, it ends
    // at 1000.
    EXPECT_DOUBLE_EQ(m_window->popupFrame().right(), 1000);
}

TEST_F(KesPopupWindowGeometryTest, MenuScrollOffsetsAreRememberedPerRowWhileItShows)
{
    // Twenty items can't fit in 400 points, so the menu has to scroll, which the rest of the test
    // relies on.
    m_visibleFrame = QRectF(0, 0, 2000, 400);
    const auto makeMenu = [this] {
        QList<B *> items;
        for (int i = 0; i < 20; ++i)
            items << button(QStringLiteral("Item %1").arg(i));
        auto row = Row::buttonRowWithButtons(items, "menu", QRectF(450, 300, 40, 28), 0, false);
        row->setVertical(true);
        return row;
    };
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy"})), makeMenu()}, {500, 380}, 1);
    // The view belongs to this build of the row. After the next prepare it has to be fetched again
    // from visibleArrangedRows.
    KesPopupWindowMenuView *menuView = m_window->visibleArrangedRows().last()->menuView;
    ASSERT_TRUE(menuView && menuView->scrolls());
    EXPECT_TRUE(menuView->restoredScrollOffset());
    menuView->setScrollOffset(40);
    EXPECT_EQ(m_windowDelegate->menuScrolls, 1);
    EXPECT_DOUBLE_EQ(m_window->menuScrollOffsets().value("menu"), 40);

    // Rebuilt under the same identifier: it reopens where it was.
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy"})), makeMenu()}, {500, 380}, 1);
    EXPECT_DOUBLE_EQ(m_window->visibleArrangedRows().last()->menuView->scrollOffset(), 40);
    // Rows without the menu drop its offset.
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy"}))}, {500, 380}, 1);
    EXPECT_FALSE(m_window->menuScrollOffsets().contains("menu"));
}

// A press on the gap between two segments is reported to the window's delegate as a transparent
// click, while a press on a button goes to the button's own delegate and leaves that count alone.
TEST_F(KesPopupWindowGeometryTest, OnlyClicksOutsideEveryButtonReachTheDelegate)
{
    QList<B *> first = buttons({"Copy", "Paste"}, "a");
    QList<B *> second = buttons({"Search"}, "b");
    m_window->preparePopupWithButtonRows({rootRow(first + second)}, {500, 500}, 1);
    m_window->showPopup();
    const auto row = m_window->visibleArrangedRows().first();
    ASSERT_EQ(row->backgroundViews.size(), 2);
    // QRect::right() is the last column inside the segment, so adding 3 lands on the third of the
    // gap's five columns, its middle.
    const int gapX = row->backgroundViews[0]->geometry().right() + 3;
    pressAt(m_window->contentView()->mapTo(m_window.get(), QPoint(gapX, 14)));
    EXPECT_EQ(m_windowDelegate->transparentClicks, 1);
    pressAt(first[1]->mapTo(m_window.get(), QPoint(5, 14)));
    EXPECT_EQ(m_windowDelegate->transparentClicks, 1);
    EXPECT_EQ(m_buttonDelegate->presses, 1);
}

// The window takes clicks on each of its rows as the rows come and go, however often it was shown before:
// the dropdown that grows the window is part of it, the gap between the bar and the dropdown is not.
TEST_F(KesPopupWindowGeometryTest, TheWindowTakesClicksOnEveryRowItShows)
{
    const auto inputShape = std::make_shared<platform::FakeInputShape>();
    platform::InputShape::setShared(inputShape);
    // This window replaces the fixture's and is made once the fake is installed, so its input
    // regions are recorded there. It also needs the visible frame provider again, since the old
    // one went with the old window.
    m_window = std::make_unique<KesPopupWindow>();
    m_window->setVisibleFrameProvider([this](QPointF) { return m_visibleFrame; });
    // The second round starts from a window that was hidden and made transparent to input, and has
    // to end up with the same regions as the first.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        m_window->resetRowStackLayout();
        m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy", "Paste"}))}, {500, 500}, 1);
        m_window->showPopup();
        // In the window's own coordinates: under a compositor the rows sit inside the shadow margin.
        const auto inWindow = [this](const QWidget *view) {
            return QRect(view->mapTo(m_window.get(), QPoint(0, 0)), view->size());
        };
        const QRect bar = inWindow(m_window->visibleArrangedRows().first()->backgroundViews.first());
        EXPECT_EQ(inputShape->inputRegion(m_window->windowHandle()), QRegion(bar));

        auto menu = Row::buttonRowWithButtons(buttons({"One", "Two", "Three"}), "menu",
                                              QRectF(450, 457, 40, 28), 0, false);
        menu->setVertical(true);
        m_window->appendPopupButtonRow(menu, {500, 500}, 1);
        const QRect dropdown = inWindow(m_window->visibleArrangedRows().last()->backgroundViews.first());
        // bottom() is the last line inside the bar, so a dropdown that merely touched it would
        // start at bottom() + 1. A later start means there is a real gap for the region to leave
        // out.
        ASSERT_GT(dropdown.top(), bar.bottom() + 1) << "a gap between the rows";
        EXPECT_EQ(inputShape->inputRegion(m_window->windowHandle()), QRegion(bar) + QRegion(dropdown));

        ASSERT_TRUE(m_window->removeLastPopupButtonRow({500, 500}, 1));
        EXPECT_EQ(inputShape->inputRegion(m_window->windowHandle()), QRegion(bar));
        m_window->hidePopupQuickly(true);
        EXPECT_TRUE(m_window->transparentForInput());
    }
    // The shared input shape is global and outlasts the test, so it is cleared for the tests that
    // follow, after the window that used it is gone.
    m_window.reset();
    platform::InputShape::setShared(nullptr);
}

// Hiding with false fades the window and unmaps it later; hiding with true unmaps it at once. Both
// set the window transparent to input straight away, and showing it takes that back.
TEST_F(KesPopupWindowGeometryTest, ShowingAndHidingTheWindow)
{
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy"}))}, {500, 500}, 1);
    m_window->showPopup();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_DOUBLE_EQ(XVAdditions::alphaValue(m_window.get()), 1.0);
    EXPECT_FALSE(m_window->transparentForInput());
    EXPECT_FALSE(m_window->canBecomeKeyWindow());

    // Faded out it stays mapped for a while, but lets clicks through at once.
    m_window->hidePopupQuickly(false);
    EXPECT_TRUE(m_window->transparentForInput());
    EXPECT_TRUE(kestest::pumpUntil([&] { return XVAdditions::alphaValue(m_window.get()) == 0.0; }, 2000));
    EXPECT_TRUE(m_window->isVisible());

    // Shown again before the order-out: it stays.
    m_window->showPopup();
    EXPECT_FALSE(m_window->transparentForInput());
    m_window->hidePopupQuickly(true);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_DOUBLE_EQ(XVAdditions::alphaValue(m_window.get()), 0.0);
}

TEST_F(KesPopupWindowGeometryTest, WithoutACompositorTheWindowIsShapedAndHidesAtTheEndOfItsFade)
{
    // Switched off before the rows are prepared, so the window is laid out without a margin. The
    // content then starts at the window's origin, and row geometry can be compared with the shape
    // directly.
    m_compositor->setRunning(false);
    QList<B *> all = buttons({"Copy"}, "a") + buttons({"Search"}, "b");
    m_window->preparePopupWithButtonRows({rootRow(all)}, {500, 500}, 1);
    const auto row = m_window->visibleArrangedRows().first();
    EXPECT_EQ(m_window->geometry(), KesPopupScreens::toGlobal(m_window->popupFrame()).toRect())
        << "no shadow margin without a compositor";
    const QRegion shape = m_shape->boundingRegion(m_window->windowHandle());
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "the rounded corner is cut away";
    // right() + 1 is the first column past the segment, so this rectangle covers the five columns
    // of the gap over the full height of the bar.
    const QRect gap(row->backgroundViews[0]->geometry().right() + 1, 0, 5, 28);
    EXPECT_TRUE(shape.intersected(gap).isEmpty()) << "the gap between segments is cut out";
    EXPECT_TRUE(shape.contains(row->backgroundViews[1]->geometry().center()));

    m_window->showPopup();
    // Unlike under a compositor, where the faded window stays mapped for a while, here the end of
    // the fade also unmaps it.
    m_window->hidePopupQuickly(false);
    EXPECT_TRUE(kestest::pumpUntil([&] { return !m_window->isVisible(); }, 1000));

    // Once a compositor runs the window can be transparent by itself, so the cut-out shape is
    // removed without a new layout.
    m_compositor->setRunning(true);
    EXPECT_TRUE(m_shape->boundingRegion(m_window->windowHandle()).isEmpty());
}

TEST_F(KesPopupWindowGeometryTest, KeysGoToTheDelegateAndAFailedGrabResignsKey)
{
    m_window->preparePopupWithButtonRows({rootRow(buttons({"Copy"}))}, {500, 500}, 1);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &up);
    EXPECT_EQ(m_windowDelegate->keyDowns, 1);
    EXPECT_EQ(m_windowDelegate->keyUps, 1);

    // The offscreen platform never grants a keyboard grab: after the retries the window gives up.
    m_window->setKeyboardMode(true);
    EXPECT_TRUE(m_window->canBecomeKeyWindow());
    m_window->showPopup();
    EXPECT_EQ(m_windowDelegate->resignedKey, 0) << "it retries first";
    // The retries run on the event loop, so the test pumps it until the delegate hears that key
    // status was given up. After that the window no longer holds the keyboard, though keyboard
    // mode lasts until the hide below.
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_windowDelegate->resignedKey == 1; }, 2000));
    EXPECT_FALSE(m_window->grabsKeyboard());
    m_window->hidePopupQuickly(true);
    EXPECT_FALSE(m_window->keyboardMode());
}

// The screen is picked by its full frame, but its visible frame is returned: the point (10, 10)
// lies in the strip of 30 that the first screen reserves at its bottom and still selects that
// screen.
TEST(KesPopupScreens, APointOnNoScreenUsesTheNearestOne)
{
    const QList<QRectF> frames{{0, 0, 1000, 800}, {1000, 0, 800, 600}};
    const QList<QRectF> visible{{0, 30, 1000, 770}, {1000, 0, 800, 570}};
    struct Case {
        const char *name;
        QPointF point;
        QRectF expected;
    };
    // At (1000, 0) two screens touch, and the one whose left edge it is wins. The point (1200,
    // 700) is 100 above the second screen and 200 right of the first, so the second is nearer.
    const Case cases[] = {
        {"on the first", {10, 10}, visible[0]},
        {"left and bottom edges belong to a screen", {1000, 0}, visible[1]},
        {"right of all screens", {5000, 100}, visible[1]},
        {"above the smaller screen", {1200, 700}, visible[1]},
        {"far left", {-300, 400}, visible[0]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesPopupScreens::visibleFrameForPoint(c.point, frames, visible), c.expected);
    }
    // With no screens at all the answer is an empty rectangle.
    EXPECT_EQ(KesPopupScreens::visibleFrameForPoint({1, 1}, {}, {}), QRectF());
    // The flip is its own inverse.
    const QRectF r(10, 20, 30, 40);
    EXPECT_EQ(KesPopupScreens::fromGlobal(KesPopupScreens::toGlobal(r)), r);
}

} // namespace
