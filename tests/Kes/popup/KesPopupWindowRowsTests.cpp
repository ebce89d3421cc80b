// Bar rows, their segments and the dropdown menu view: how buttons group, how wide segments are, the
// offsets rows line up by, the menu's item positions and separators, and its scrolling.

#include "PopupRowsFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowMenuDocumentView.h"
#include "Kes/popup/KesPopupWindowMenuView.h"

#include "Platform/notification/NotificationCenter.h"

#include <QFrame>
#include <QScrollBar>

#include <cmath>

namespace {

using popuptest::PopupRowsTest;
using B = KesPopupWindowButton;
using Row = KesPopupWindowButtonRow;

// Builds rows from the fixture's buttons and checks the segments, widths and menu geometry
// arranged from them, mostly without preparing or showing the window.
class KesPopupWindowRowsTest : public PopupRowsTest {
protected:
    Row::Ptr row(const QList<B *> &buttons, qint64 anchorKind = 0, const QString &identifier = "root")
    {
        return Row::buttonRowWithButtons(buttons, identifier, QRectF(), anchorKind, false);
    }

    // The vertical flag must be set before arranging: it is what makes arrangeButtonRow build a
    // menu view in place of bar segments.
    Row::Ptr menuRow(const QList<B *> &buttons, const QString &identifier = "menu")
    {
        auto made = Row::buttonRowWithButtons(buttons, identifier, QRectF(), 0, false);
        made->setVertical(true);
        return made;
    }
};

// The short form fills in the identifier "row", anchor kind 0, a preserved frame and no source
// button. The long form takes them all from the caller.
TEST_F(KesPopupWindowRowsTest, RowsKeepWhatTheyWereMadeWith)
{
    B *source = button("Source");
    const auto plain = Row::buttonRowWithButtons({button("A")}, QRectF(1, 2, 3, 4));
    EXPECT_EQ(plain->identifier(), "row");
    EXPECT_EQ(plain->anchorKind(), 0);
    EXPECT_TRUE(plain->preservesExistingFrame());
    EXPECT_EQ(plain->sourceButton(), nullptr);
    EXPECT_EQ(plain->sourceAnchor(), QRectF(1, 2, 3, 4));
    const auto full = Row::buttonRowWithButtons({button("B")}, "sub", QRectF(), 2, false, source);
    EXPECT_EQ(full->identifier(), "sub");
    EXPECT_EQ(full->anchorKind(), 2);
    EXPECT_FALSE(full->preservesExistingFrame());
    EXPECT_EQ(full->sourceButton(), source);
    EXPECT_FALSE(full->vertical());
    // A button that is gone drops out of the row rather than dangling.
    B *gone = button("Gone");
    const auto withGone = Row::buttonRowWithButtons({button("C"), gone}, QRectF());
    delete gone;
    EXPECT_EQ(withGone->buttons().size(), 1);
}

// Grouping walks the buttons in order and starts a new segment when the kind or the key changes,
// so a key that comes back later doesn't rejoin its earlier segment: a, a, b, a gives sizes 2, 1
// and 1.
TEST_F(KesPopupWindowRowsTest, OnlyAdjacentButtonsOfOneKindAndKeyShareASegment)
{
    struct Case {
        const char *name;
        QList<std::pair<qint64, QString>> buttons; // role, segment key
        QList<qsizetype> segmentSizes;
        QList<qint64> kinds;
    };
    // Kind 0 is an ordinary button, 1 back and 2 More. Role 7 is none of these and is taken as 1,
    // which is why it joins the back button after it.
    const Case cases[] = {
        {"a a b a", {{0, "a"}, {0, "a"}, {0, "b"}, {0, "a"}}, {2, 1, 1}, {0, 0, 0}},
        {"no keys join", {{0, ""}, {0, ""}}, {2}, {0}},
        {"back, two sections, More",
         {{1, ""}, {0, "s1"}, {0, "s1"}, {0, "s2"}, {2, ""}},
         {1, 2, 1, 1},
         {1, 0, 0, 2}},
        {"same key, other kind", {{0, "a"}, {2, "a"}}, {1, 1}, {0, 2}},
        {"an unknown role counts as back", {{7, ""}, {1, ""}}, {2}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<B *> made;
        for (const auto &[role, key] : c.buttons)
            made.append(button("x", role, key));
        // A leftover mark from an earlier layout. If grouping didn't clear it, a button that is
        // now in the middle of a segment could still get end padding.
        made.first()->setLeftmost(true);
        const auto segments = KesPopupWindow::segmentsForButtons(made);
        ASSERT_EQ(segments.size(), c.segmentSizes.size());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i]->buttons().size(), c.segmentSizes[i]);
            EXPECT_EQ(segments[i]->kind(), c.kinds[i]);
        }
        EXPECT_FALSE(made.first()->leftmost()) << "grouping clears the end marks";
    }
}

// A segment's end buttons are 2 wider than their natural width. A button that is both ends gets
// the 2 just once, so one button gives natural + 2 and three equal ones give 3 * natural + 4.
TEST_F(KesPopupWindowRowsTest, SegmentWidthsAddTheEndPaddingOnceAndNotToNavigationButtons)
{
    B *one = button("Copy");
    // Taken before arranging, while the button has no end marks that would add to its width.
    const double natural = naturalWidth(one);
    const auto single = std::make_shared<KesPopupWindowSegment>(0, QString());
    single->buttons() = {one};
    auto *view = m_window->nextSegmentBackgroundViewForUse();
    EXPECT_DOUBLE_EQ(KesPopupWindow::arrangeSegment(single, 10, view), natural + 2);
    EXPECT_TRUE(one->leftmost() && one->rightmost());
    EXPECT_EQ(view->geometry(), QRect(10, 0, int(natural + 2), 28));
    EXPECT_EQ(one->parentWidget(), view->contentContainerView());

    const auto three = std::make_shared<KesPopupWindowSegment>(0, QString());
    three->buttons() = buttons({"Copy", "Copy", "Copy"});
    EXPECT_DOUBLE_EQ(KesPopupWindow::arrangeSegment(three, 0, m_window->nextSegmentBackgroundViewForUse()),
                     3 * natural + 4);
    // The first button carries the left end's padding, so the second starts 2 further right than
    // the natural width alone would put it.
    EXPECT_EQ(three->buttons()[1]->x(), int(natural + 2));

    B *more = button("", B::RoleMore);
    const auto continuation = std::make_shared<KesPopupWindowSegment>(2, QString());
    continuation->buttons() = {more};
    // The continuation button is as wide as its page indicator text needs, here "1/2", with no end
    // padding added.
    EXPECT_DOUBLE_EQ(
        KesPopupWindow::arrangeSegment(continuation, 0, m_window->nextSegmentBackgroundViewForUse()),
        B::sizeForOverflowContinuationWithPageIndicatorTitle("1/2").width());
    B *back = button("", B::RoleBack);
    const auto backSegment = std::make_shared<KesPopupWindowSegment>(1, QString());
    backSegment->buttons() = {back};
    EXPECT_DOUBLE_EQ(
        KesPopupWindow::arrangeSegment(backSegment, 0, m_window->nextSegmentBackgroundViewForUse()), 28);
}

// The back button takes 28, so the first section starts at 28 + 5 = 33. Each later segment starts
// 5 after the one before it, and the row ends with its last segment, without a trailing gap.
TEST_F(KesPopupWindowRowsTest, ABarOfBackTwoSectionsAndMoreLaysSegmentsOneGapApart)
{
    ASSERT_DOUBLE_EQ(KesPopupConfig::barHeight(), 28);
    ASSERT_DOUBLE_EQ(KesPopupConfig::segmentGap(), 5);
    QList<B *> all{button("", B::RoleBack)};
    all << buttons({"Copy", "Cut"}, "s1") << buttons({"Search"}, "s2") << button("", B::RoleMore);
    // Marked as menu items first, to show that arranging a bar turns the style off again for
    // buttons that were in a dropdown before.
    for (B *b : all)
        b->setMenuItemStyle(true);
    const auto arranged = m_window->arrangeButtonRow(row(all));
    ASSERT_EQ(arranged->backgroundViews.size(), 4);
    const QList<QRectF> &frames = arranged->backgroundLocalFrameValues;
    EXPECT_EQ(frames[0], QRectF(0, 0, 28, 28));
    EXPECT_DOUBLE_EQ(frames[1].x(), 33);
    EXPECT_DOUBLE_EQ(frames[2].x(), frames[1].right() + 5);
    EXPECT_DOUBLE_EQ(frames[3].x(), frames[2].right() + 5);
    EXPECT_DOUBLE_EQ(arranged->width, frames[3].right());
    EXPECT_DOUBLE_EQ(arranged->height, 28);
    EXPECT_FALSE(arranged->vertical);
    EXPECT_FALSE(arranged->menuView);
    for (B *b : all)
        EXPECT_FALSE(b->menuItemStyle());
    // The pool handed out four backdrops, in order, and grew past its three pre-warmed ones.
    EXPECT_EQ(m_window->nextSegmentBackgroundViewIndex(), 4);
    EXPECT_EQ(m_window->allSegmentBackgroundViews().size(), 4);
}

// The offset is the point within a row that is placed on the anchor: 0 for the left edge, the
// continuation's right edge or the row's width for the right edge, and a button's middle for kind
// 0.
TEST_F(KesPopupWindowRowsTest, AlignmentOffsetsFollowTheAnchorKind)
{
    // Placed in a row first, so that the buttons' rectangles within the row are known.
    B *back = button("", B::RoleBack);
    QList<B *> actions = buttons({"One", "Two"}, "s");
    B *more = button("", B::RoleMore);
    // The rectangles stay with the buttons after this call, so the cases below can pass shorter
    // lists without arranging again.
    const auto arranged = m_window->arrangeButtonRow(row(QList<B *>{back} << actions << more));
    const double w = arranged->width;
    const QRectF second = KesPopupWindow::rowLocalRectForButton(actions[1]);
    const QRectF moreRect = KesPopupWindow::rowLocalRectForButton(more);
    const QRectF firstAction = KesPopupWindow::rowLocalRectForButton(actions[0]);
    EXPECT_DOUBLE_EQ(firstAction.x(), 33);

    struct Case {
        const char *name;
        QList<B *> buttons;
        qint64 kind;
        double expected;
    };
    actions[1]->setPrimaryButton(true);
    const Case cases[] = {
        {"left edge", {back, actions[0], more}, 1, 0},
        {"right edge: the continuation's right edge",
         {back, actions[0], more},
         2,
         std::floor(moreRect.right())},
        {"right edge without continuation: the width", {back, actions[0]}, 2, w},
        {"middle: the primary button",
         {back, actions[0], actions[1]},
         0,
         std::floor(second.x() + second.width() * 0.5)},
        {"middle: else the first ordinary button",
         {back, actions[0]},
         0,
         std::floor(firstAction.x() + firstAction.width() * 0.5)},
        {"middle: else half the width", {back, more}, 0, std::floor(w * 0.5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The primary mark is lifted for middle cases whose list leaves the second action out, and
        // put back afterwards so that the next case starts from the same state.
        if (c.kind == 0 && !c.buttons.contains(actions[1]))
            actions[1]->setPrimaryButton(false);
        EXPECT_DOUBLE_EQ(KesPopupWindow::rowAlignmentOffsetForButtons(c.buttons, w, c.kind), c.expected);
        actions[1]->setPrimaryButton(true);
    }
    // Odd widths round down.
    EXPECT_DOUBLE_EQ(KesPopupWindow::rowAlignmentOffsetForButtons({}, 101, 0), 50);
}

TEST_F(KesPopupWindowRowsTest, MenuItemsStackBySectionWithSeparatorsBetween)
{
    for (const bool inset : {false, true}) {
        SCOPED_TRACE(inset ? "highlight inset" : "no inset");
        set("InsetHighlight", inset);
        const double top = KesPopupConfig::highlightInset();
        EXPECT_DOUBLE_EQ(top, inset ? 3 : 0);
        QList<B *> items = buttons({"Open Link", "Look Up", "Speak"}, "a");
        items << buttons({"Copy", "Share"}, "b");
        const auto arranged = m_window->arrangeButtonRow(menuRow(items));
        // Read after the inset setting is applied, so that the expected positions use the item
        // height of this round.
        const double h = B::menuItemSizeForTitle("Copy", false, false).height();
        ASSERT_TRUE(arranged->vertical);
        ASSERT_TRUE(arranged->menuView);
        const QList<double> bottoms{top + h, top + 2 * h, top + 3 * h, top + 4 * h + 9, top + 5 * h + 9};
        EXPECT_EQ(arranged->lineBottoms, bottoms);
        EXPECT_DOUBLE_EQ(arranged->naturalHeight, 5 * h + 9 + 2 * top);
        EXPECT_DOUBLE_EQ(arranged->height, arranged->naturalHeight);
        EXPECT_EQ(items[0]->y(), int(top));
        EXPECT_EQ(items[3]->y(), int(top + 3 * h + 9));
        EXPECT_EQ(items[0]->parentWidget(), arranged->menuView->documentView());
        for (B *item : items) {
            EXPECT_TRUE(item->menuItemStyle());
            EXPECT_FALSE(item->menuItemIconColumn());
            EXPECT_EQ(item->width(), int(arranged->width));
        }
        const auto lines = arranged->menuView->documentView()->findChildren<QFrame *>("separator");
        ASSERT_EQ(lines.size(), 1);
        // The line is 12 short of the menu's edge on both sides, hence 24 less than its width, and
        // starts 4 below the third item.
        EXPECT_EQ(lines[0]->geometry(), QRect(12, int(top + 3 * h + 4), int(arranged->width) - 24, 1));
        EXPECT_DOUBLE_EQ(arranged->alignmentOffset, 0);
        // Gives the backdrop and the menu view back, so that the round with the inset starts with
        // an empty pool.
        m_window->resetReusableSegmentViews();
    }
}

// The first section ends at 3 * 22 = 66. The separator takes 9, so the fourth item ends at 66 + 9
// + 22 = 97 and the fifth at 119, with the line at 66 + 4 = 70.
TEST_F(KesPopupWindowRowsTest, TheWorkedMenuOfTwoSectionsWithItems22High)
{
    // The smallest size has 22-point menu items without the inset.
    set("PopupSize", 0.2);
    // The literal positions below hold just for this height, so the test stops here if the size
    // setting gives another.
    ASSERT_DOUBLE_EQ(B::menuItemHeight(), 22);
    QList<B *> items = buttons({"One", "Two", "Three"}, "a");
    items << buttons({"Four", "Five"}, "b");
    const auto arranged = m_window->arrangeButtonRow(menuRow(items));
    EXPECT_EQ(arranged->lineBottoms, (QList<double>{22, 44, 66, 97, 119}));
    EXPECT_DOUBLE_EQ(arranged->naturalHeight, 119);
    const auto lines = arranged->menuView->documentView()->findChildren<QFrame *>("separator");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->y(), 70);

    // A change of look reaches a menu on screen: the rule takes the new label colour.
    const QColor light = lines[0]->palette().color(QPalette::Window);
    m_scheme->setPreference(platform::ColorScheme::Preference::PreferDark);
    KesPopupConfig::update();
    platform::NotificationCenter::defaultCenter().post(KesPopupConfigDidChangeNotification, nullptr);
    EXPECT_EQ(lines[0]->palette().color(QPalette::Window), KesPopupWindowMenuView::separatorColor());
    EXPECT_NE(lines[0]->palette().color(QPalette::Window), light);
}

// The icon column is added to the width only when an item has an icon. Menu widths are rounded up,
// so the longest title isn't cut by a fraction of a point.
TEST_F(KesPopupWindowRowsTest, AMenuWithoutIconsHasNoIconColumn)
{
    // Long enough to pass the menu's minimum width either way.
    const QString title = QStringLiteral("Look Up in the Dictionary and the Thesaurus");
    const auto plain = m_window->arrangeButtonRow(menuRow(buttons({title})));
    const auto withIcon =
        m_window->arrangeButtonRow(menuRow({button(title, 0, QString(), "symbol:book")}, "menu2"));
    EXPECT_LT(plain->width, withIcon->width);
    EXPECT_DOUBLE_EQ(plain->width, std::ceil(B::menuItemSizeForTitle(title, false, false).width()));
    EXPECT_DOUBLE_EQ(withIcon->width, std::ceil(B::menuItemSizeForTitle(title, true, false).width()));
}

TEST_F(KesPopupWindowRowsTest, MenuScrollOffsetsClampRoundAndNotifyOnlyOnChange)
{
    // The content is 300 high. In a frame of 100 that leaves 200 to scroll, and the frame is set
    // after the callback so that the count also shows that sizing alone sends nothing.
    KesPopupWindowMenuView menu(QSizeF(120, 300));
    int notified = 0;
    menu.setDidScroll([&](KesPopupWindowMenuView *) { ++notified; });
    menu.setFrame(QRectF(0, 0, 120, 100));
    EXPECT_TRUE(menu.scrolls());
    EXPECT_DOUBLE_EQ(menu.maxScrollOffset(), 200);
    struct Case {
        double set;
        double expected;
        int notifications;
    };
    // The steps build on each other, so their order matters. -10 clamps to the 0 already there and
    // sends nothing; 1000 clamps to 200 and notifies; 50.5 rounds to 51, so setting 51 next
    // changes nothing.
    const Case cases[] = {{-10, 0, 0}, {1000, 200, 1}, {200, 200, 1}, {50.5, 51, 2}, {51, 51, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        menu.setScrollOffset(c.set);
        EXPECT_DOUBLE_EQ(menu.scrollOffset(), c.expected);
        EXPECT_EQ(notified, c.notifications);
    }
    // Growing the menu re-clamps the offset to the new room.
    menu.setFrame(QRectF(0, 0, 120, 280));
    EXPECT_DOUBLE_EQ(menu.scrollOffset(), 20);
    menu.setFrame(QRectF(0, 0, 120, 300));
    EXPECT_FALSE(menu.scrolls());
    EXPECT_DOUBLE_EQ(menu.scrollOffset(), 0);
    menu.flashScrollBar();
    EXPECT_FALSE(menu.scrollerVisible()) << "a menu that does not scroll has no scroller to flash";
}

// Width beyond the natural one becomes a trailing inset on the items. They span the whole menu, so
// their highlight does too, while their content keeps clear of the scroller's 12.
TEST_F(KesPopupWindowRowsTest, AWiderMenuGivesItsItemsTheWidthAndATrailingInset)
{
    QList<B *> items = buttons({"One", "Two"});
    const auto arranged = m_window->arrangeButtonRow(menuRow(items));
    KesPopupWindowMenuView *menu = arranged->menuView;
    // A height of 40 is less than two items need, which makes the menu scroll.
    menu->setFrame(QRectF(0, 0, arranged->naturalWidth + 12, 40));
    for (B *item : items) {
        EXPECT_EQ(item->width(), int(arranged->naturalWidth) + 12);
        EXPECT_DOUBLE_EQ(item->menuItemTrailingInset(), 12);
    }
    EXPECT_TRUE(menu->scrolls());
    menu->flashScrollBar();
    EXPECT_TRUE(menu->scrollerVisible());
    // right() is the last column inside the scroller and width() - 1 the last one of the menu, so
    // a value of width() - 2 leaves one column free.
    EXPECT_EQ(menu->scroller()->geometry().right(), menu->width() - 2) << "one point clear of the edge";
}

// Buttons are only lent to backdrops and menus. The reset has to take them out before the menu
// view is deleted, because Qt deletes a widget's children along with it.
TEST_F(KesPopupWindowRowsTest, ResettingThePoolEmptiesEveryBackdropAndHandsThemOutAgain)
{
    QList<B *> bar = buttons({"A", "B"});
    QList<B *> items = buttons({"One", "Two"});
    m_window->arrangeButtonRow(row(bar));
    const auto menu = m_window->arrangeButtonRow(menuRow(items));
    // A QPointer turns null when its widget is destroyed, so the test can see the deletion without
    // touching freed memory.
    QPointer<KesPopupWindowMenuView> menuView = menu->menuView;
    m_window->resetReusableSegmentViews();
    EXPECT_EQ(m_window->nextSegmentBackgroundViewIndex(), 0);
    for (KesPopupWindowBackgroundView *view : m_window->allSegmentBackgroundViews()) {
        EXPECT_TRUE(view->isHidden());
        EXPECT_TRUE(view->contentContainerView()->children().isEmpty());
    }
    for (B *b : bar + items)
        EXPECT_EQ(b->parentWidget(), nullptr) << "buttons go back to their maker";
    // A deferred delete normally waits for the event loop, which doesn't run here, so it is
    // delivered by hand before checking that the menu view is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menuView) << "the menu view goes with its row";
    // The next backdrop handed out is the first of the pool again: the views are reused in the
    // same order and no new one is made.
    EXPECT_EQ(m_window->nextSegmentBackgroundViewForUse(), m_window->allSegmentBackgroundViews().first());
}

} // namespace
