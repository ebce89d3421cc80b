// Which popup button is active and how it changes, on a scripted pointer and clock: the keys of bars and
// dropdown menus, resting on a button to open its submenu, the submenu aim that keeps a button while the
// pointer travels to its dropdown, press-hold-release and drag-down, tips' places and the keyboard tip.

#include "PopupControllerFixture.h"

#include "Kes/popup/KesPopupSubmenuAim.h"
#include "Kes/popup/KesPopupTipController.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

using popuptest::PopupControllerTest;
using B = KesPopupWindowButton;
using C = KesPopupController;

// Time and pointer come from m_env: movePointer() moves the pointer and advance() lets seconds
// pass, so delays are tested just before and just after they run out. Screen coordinates have y
// pointing up, which makes top() of a QRectF the lower edge on screen and bottom() the upper one.
// Tests reach a dropdown through the key handler, a secondary action request or the pointer, and
// then compare activeButton() and childButton() with the buttons they made.
class KesPopupControllerNavigationTest : public PopupControllerTest {
protected:
    /// Makes the button open a dropdown of the titles as its secondary action, as the display does.
    QList<B *> giveDropdown(B *source, const QStringList &titles)
    {
        // The items are made now rather than on opening, so the test can hold their pointers and
        // compare them with the active button later.
        const QList<B *> items = buttons(titles);
        // The check for a child button makes a repeated request harmless: while the dropdown is
        // open, no second row is pushed for the same source.
        source->setSecondaryTargetBlock([this, source, items] {
            if (!source->childButton())
                m_controller->pushPopupButtonRow(row(items, "sub", source, true), m_location, 1, nullptr);
        });
        return items;
    }
    void key(int code, bool commandOrControl = false) { m_controller->handleKey(code, commandOrControl); }
};

// Keys
// -------------------------------------------------------------------------------------------------------

TEST_F(KesPopupControllerNavigationTest, LeftAndRightWalkTheBarRingSkippingDisabledButtons)
{
    const QList<B *> bar = buttons({"A", "B", "C", "D"});
    bar[3]->setEnabled(false);
    // No button is named as the initial one, so keyboard mode selects the first.
    m_controller->doPopupWithButtonRows({row(bar)}, m_location, 1, true, nullptr);
    EXPECT_EQ(m_controller->activeButton(), bar[0]);
    key(C::KeyCodeLeft); // wraps past the disabled last button
    EXPECT_EQ(m_controller->activeButton(), bar[2]);
    key(C::KeyCodeRight);
    EXPECT_EQ(m_controller->activeButton(), bar[0]);
    key(C::KeyCodeRight);
    EXPECT_EQ(m_controller->activeButton(), bar[1]);

    // The buttons are disabled while the bar is on screen, so the walk has to look at the enabled
    // state when the key arrives. Left from B passes A, D and C, all disabled, and comes back to
    // B.
    bar[0]->setEnabled(false);
    bar[2]->setEnabled(false);
    key(C::KeyCodeLeft); // nothing else selectable: the button keeps the selection
    EXPECT_EQ(m_controller->activeButton(), bar[1]);
    EXPECT_FALSE(m_controller->cancelled());
}

TEST_F(KesPopupControllerNavigationTest, ADropdownBelowItsBarButtonStopsAtTheEndsAndUpReturnsToTheBar)
{
    const QList<B *> bar = buttons({"Copy", "Open"});
    const QList<B *> items = giveDropdown(bar[1], {"One", "Two", "Three"});
    // With y up, a bar near 1000 has plenty of room beneath it, so the dropdown opens below. The
    // last argument names the button that starts out selected.
    m_controller->doPopupWithButtonRows({row(bar)}, QPointF(600, 1000), 1, true, bar[1]);
    key(C::KeyCodeDown); // opens the dropdown and selects its first item
    ASSERT_EQ(bar[1]->childButton(), items[0]);
    ASSERT_FALSE(m_controller->dropdownOfButtonOpensAbove(bar[1]));
    EXPECT_EQ(m_controller->activeButton(), items[0]);
    // Three presses where two are enough: One, Two, Three, and the last press stays on Three
    // because a dropdown does not wrap as the bar does.
    key(C::KeyCodeDown);
    key(C::KeyCodeDown);
    key(C::KeyCodeDown);
    EXPECT_EQ(m_controller->activeButton(), items[2]);
    key(C::KeyCodeUp);
    key(C::KeyCodeUp);
    EXPECT_EQ(m_controller->activeButton(), items[0]);
    key(C::KeyCodeUp);
    EXPECT_EQ(m_controller->activeButton(), bar[1]);
    // Right in a dropdown from a bar moves on to the bar's next button; Left to the one before.
    key(C::KeyCodeDown);
    // Open is the last button of the bar, so the next one wraps round to Copy.
    key(C::KeyCodeRight);
    EXPECT_EQ(m_controller->activeButton(), bar[0]);
}

TEST_F(KesPopupControllerNavigationTest, ADropdownAboveItsBarButtonReversesUpAndDown)
{
    // No room below the bar: the dropdown goes above it.
    m_controller->popupWindow()->setVisibleFrameProvider([](QPointF) { return QRectF(0, 90, 2000, 1110); });
    // The visible frame starts at y 90 and the bar is placed at 130, which leaves only about 40
    // points beneath it, too few for three items.
    const QList<B *> bar = buttons({"Copy", "Open"});
    const QList<B *> items = giveDropdown(bar[1], {"One", "Two", "Three"});
    m_controller->doPopupWithButtonRows({row(bar)}, QPointF(600, 130), 0, true, bar[1]);
    key(C::KeyCodeUp); // no dropdown and no parent: looks for a back button, finds none
    EXPECT_EQ(bar[1]->childButton(), nullptr);
    // The dropdown is opened by a direct request, which leaves the selection on the bar button, as
    // the next key checks.
    m_controller->popupButtonDidRequestSecondaryAction(bar[1]);
    ASSERT_TRUE(m_controller->dropdownOfButtonOpensAbove(bar[1]));
    key(C::KeyCodeDown); // towards a dropdown above: nothing
    EXPECT_EQ(m_controller->activeButton(), bar[1]);
    key(C::KeyCodeUp); // the item nearest the bar
    EXPECT_EQ(m_controller->activeButton(), items[2]);
    // Items keep their order from top to bottom, so the last one lies next to the bar. Up
    // therefore runs from Three to Two, and the two Downs after it go back to Three and then leave
    // the dropdown.
    key(C::KeyCodeUp);
    EXPECT_EQ(m_controller->activeButton(), items[1]);
    key(C::KeyCodeDown);
    key(C::KeyCodeDown); // past the last item towards the bar
    EXPECT_EQ(m_controller->activeButton(), bar[1]);
}

TEST_F(KesPopupControllerNavigationTest, ReturnPressesSelectsAnOpenSubmenuOrOpensAContextSubmenu)
{
    int presses = 0;
    B *copy = button("Copy", true, &presses);
    // The folder gets no press counter: the test looks only at where the selection goes.
    B *folder = button("Folder");
    folder->setSubmenuRevealKind(B::RevealOwnSubmenu);
    folder->setActivatesPrimaryActionOnMouseDown(true);
    const QList<B *> folderItems = giveDropdown(folder, {"In 1", "In 2"});
    const QList<B *> contextItems = giveDropdown(copy, {"Option"});
    m_controller->doPopupWithButtonRows({row({copy, folder})}, QPointF(600, 1000), 1, true, folder);

    m_controller->popupButtonDidRequestSecondaryAction(folder);
    // Puts the selection on the folder whatever opening its submenu did to it, so that Return
    // starts from the button with the open submenu.
    m_controller->setActiveButton(folder);
    key(C::KeyCodeReturn); // the open submenu's first item, not the folder again
    EXPECT_EQ(m_controller->activeButton(), folderItems[0]);

    // Closes the folder's row; the last argument becomes the active button.
    m_controller->popLastPopupButtonRowWithLocation(m_location, 1, copy);
    EXPECT_EQ(m_controller->activeButton(), copy);
    key(C::KeyCodeReturn, true); // Ctrl-Return opens the context submenu
    EXPECT_EQ(copy->childButton(), contextItems[0]);
    EXPECT_EQ(m_controller->activeButton(), contextItems[0]);
    EXPECT_EQ(presses, 0);
    // Copy's context submenu is still open here, yet Return performs Copy and dismisses the popup.
    // The folder, whose reveal kind is RevealOwnSubmenu, moved the selection into its submenu
    // instead, so the reveal kind decides what a plain Return does.
    m_controller->setActiveButton(copy);
    key(C::KeyCodeReturn);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(m_controller->cancelled());
}

TEST_F(KesPopupControllerNavigationTest, ReturnWithoutAnActiveButtonDoesNothing)
{
    int presses = 0;
    B *copy = button("Copy", true, &presses);
    m_controller->doPopupWithButtonRows({row({copy})}, m_location, 1, true, nullptr);
    // Keyboard mode has selected a button by itself, so the selection must be cleared to reach
    // this state.
    m_controller->setActiveButton(nullptr);
    key(C::KeyCodeReturn);
    key(C::KeyCodeLeft);
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(m_controller->cancelled());
}

TEST_F(KesPopupControllerNavigationTest, UpPressesTheBackButtonAndOtherKeysDismiss)
{
    int backs = 0;
    B *back = button("Back", false, &backs);
    back->setRole(B::RoleBack);
    const QList<B *> rest = buttons({"One", "Two"});
    // The selection starts two buttons away from Back, which shows that Up finds the back button
    // by its role and not by being next to it.
    m_controller->doPopupWithButtonRows({row({back, rest[0], rest[1]})}, m_location, 1, true, rest[1]);
    key(C::KeyCodeUp);
    EXPECT_EQ(backs, 1);
    for (const int other : {int(C::KeyCodeEscape), 0 /* the letter a */}) {
        SCOPED_TRACE(other);
        // A dismissing key ends the popup, so each key is given a fresh one.
        m_controller->doPopupWithButtonRows({row({back, rest[0], rest[1]})}, m_location, 1, true, rest[1]);
        key(other);
        EXPECT_TRUE(m_controller->cancelled());
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(C::keyCodeForKeyEvent(&escape), C::KeyCodeEscape);
}

// Hover reveal
// -----------------------------------------------------------------------------------------------

TEST_F(KesPopupControllerNavigationTest, RestingOnASubmenuButtonOpensItAtOnceWithNothingSelected)
{
    B *folder = button("Folder");
    folder->setSubmenuRevealKind(B::RevealOwnSubmenu);
    // Recorded inside the block because the flag holds only while the menu is being opened; by the
    // end of the test it is false again.
    bool openedWithoutSelection = false;
    const QList<B *> items = buttons({"In"});
    folder->setSecondaryTargetBlock([&] {
        openedWithoutSelection = m_controller->opensMenuWithoutInitialSelection();
        m_controller->pushPopupButtonRow(row(items, "sub", folder, true), m_location, 1, nullptr);
    });
    m_controller->doPopupWithButtonRows({row({button("Copy"), folder})}, m_location, 1, false, nullptr);
    m_env->movePointer(centerOf(folder));
    EXPECT_EQ(m_controller->activeButton(), folder);
    // No time passes on the scripted clock, so the opening cannot depend on a delay like the one
    // for context submenus below.
    m_env->advance(0);
    EXPECT_EQ(folder->childButton(), items[0]);
    EXPECT_TRUE(openedWithoutSelection);
    EXPECT_FALSE(m_controller->opensMenuWithoutInitialSelection());
}

TEST_F(KesPopupControllerNavigationTest, RestingOnAnActionOpensItsContextSubmenuOnlyWhenTheSettingSaysSo)
{
    for (const bool reveals : {false, true}) {
        SCOPED_TRACE(reveals);
        set("PopupRevealContextMenuOnHover", reveals);
        // Each round makes its own buttons, so no dropdown or selection carries over from the
        // round before.
        B *copy = button("Copy");
        copy->setSubmenuRevealKind(B::RevealContextSubmenu);
        const QList<B *> items = giveDropdown(copy, {"Option"});
        m_controller->doPopupWithButtonRows({row({copy})}, m_location, 1, false, nullptr);
        m_env->movePointer(centerOf(copy));
        ASSERT_EQ(m_controller->activeButton(), copy);
        // The resting delay lies between the two checks: still closed after 0.24 s, open after
        // 0.26 s if the setting allows it.
        m_env->advance(0.24);
        EXPECT_EQ(copy->childButton(), nullptr);
        m_env->advance(0.02);
        EXPECT_EQ(copy->childButton() != nullptr, reveals);
        m_controller->cancelPopupQuickly();
        // Takes the pointer off the bar, so that the next round enters its button anew instead of
        // finding the pointer already there.
        m_env->movePointer(m_location + QPointF(0, 400));
    }
}

// Submenu aim
// ------------------------------------------------------------------------------------------------

TEST(KesPopupSubmenuAimTest, TheApexIsWhereThePointerWasATenthOfASecondAgo)
{
    KesPopupSubmenuAim aim;
    // With nothing recorded the apex is the default point. A single sample is returned however
    // long ago it was taken, as the query at 5 s shows.
    EXPECT_EQ(aim.apex(0), QPointF());
    aim.record({1, 1}, 0.0);
    EXPECT_EQ(aim.apex(5), QPointF(1, 1));
    aim.record({1, 1}, 0.01); // the same point again is not kept
    aim.record({2, 2}, 0.05);
    aim.record({3, 3}, 0.12);
    aim.record({4, 4}, 0.16);
    // Five calls, four entries: the repeated point was dropped and its later time with it.
    EXPECT_EQ(aim.locations().size(), 4);
    // At 0.16 s the limit is 0.06 s. The samples from 0.0 and 0.05 s are old enough and the newer
    // of them wins. At 0.08 s the limit would be before the first sample, hence the fallback.
    EXPECT_EQ(aim.apex(0.16), QPointF(2, 2)); // newest but the last that is 0.1 s old
    EXPECT_EQ(aim.apex(0.08), QPointF(1, 1)); // none old enough: the oldest
    for (int i = 0; i < 20; ++i)
        aim.record({double(10 + i), 0}, 1 + i);
    // With the 4 earlier points 24 have been recorded. The oldest one left is (14, 0), from i = 4,
    // so the 16 points up to i = 19 remain and the older 8 were pushed out.
    EXPECT_EQ(aim.locations().size(), KesPopupSubmenuAim::kHistoryLength);
    EXPECT_EQ(aim.locations().constFirst(), QPointF(14, 0));
}

TEST(KesPopupSubmenuAimTest, TheNearEdgeFacesTheApexAndTheTriangleIncludesItsBoundary)
{
    const QRectF s(100, 100, 50, 80); // x 100..150, y 100..180 (y up)
    // edge is empty when the apex lies inside the submenu, where no side faces it.
    struct Case {
        QPointF apex;
        std::optional<QLineF> edge;
    };
    // The facing side is lengthened by 20 at both ends, which makes the aim more forgiving: the
    // left side from y 100 to 180 becomes 80 to 200, and a horizontal side from x 100 to 150
    // becomes 80 to 170.
    const Case cases[] = {
        {{50, 140}, QLineF(100, 80, 100, 200)},  // left of it: its left side
        {{200, 140}, QLineF(150, 80, 150, 200)}, // right of it
        {{120, 250}, QLineF(80, 180, 170, 180)}, // above it: its top side
        {{120, 20}, QLineF(80, 100, 170, 100)},  // below it
        {{120, 140}, std::nullopt},              // inside it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.apex.x());
        EXPECT_EQ(KesPopupSubmenuAim::nearEdge(c.apex, s), c.edge);
    }
    // A right triangle with legs of 10, so its long side is where x + y = 10. (5, 5) lies on it
    // and counts as inside; (6, 6) adds up to 12 and is outside.
    const QPointF a(0, 0), b(10, 0), c(0, 10);
    EXPECT_TRUE(KesPopupSubmenuAim::triangleContains(a, b, c, {2, 2}));
    EXPECT_TRUE(KesPopupSubmenuAim::triangleContains(a, b, c, {5, 5})); // on the long side
    EXPECT_TRUE(KesPopupSubmenuAim::triangleContains(a, c, b, {5, 0})); // either winding
    EXPECT_FALSE(KesPopupSubmenuAim::triangleContains(a, b, c, {6, 6}));
    EXPECT_FALSE(KesPopupSubmenuAim::triangleContains(a, b, c, {-1, 2}));
}

TEST_F(KesPopupControllerNavigationTest, TravellingTowardsAnOpenDropdownKeepsTheButtonUntilThePointerRests)
{
    // The long titles make the dropdown wide, so that the triangle from Open to its near edge
    // crosses part of Next.
    const QList<B *> bar = buttons({"Open", "Next", "Last"});
    giveDropdown(bar[0], {"A rather long first item title", "A rather long second item title"});
    m_controller->doPopupWithButtonRows({row(bar)}, QPointF(600, 1000), 1, false, nullptr);
    m_env->movePointer(centerOf(bar[0]));
    m_controller->popupButtonDidRequestSecondaryAction(bar[0]);
    const QRectF submenu = m_controller->submenuFrameForButton(bar[0]);
    ASSERT_FALSE(submenu.isNull());

    // A point of the next button that lies on the way from the first button to the dropdown.
    const QPointF apex = centerOf(bar[0]);
    const std::optional<QLineF> edge = KesPopupSubmenuAim::nearEdge(apex, submenu);
    ASSERT_TRUE(edge);
    const QRectF next = C::screenFrameForButton(bar[1]);
    std::optional<QPointF> onTheWay;
    // Tries points one apart, beginning at the lower edge of the button because y points up. That
    // is the side nearest the dropdown, where the triangle is widest. Searching keeps the test
    // independent of exact text widths.
    for (double y = next.top() + 0.5; y < next.bottom() && !onTheWay; y += 1)
        for (double x = next.left() + 0.5; x < next.right() && !onTheWay; x += 1)
            if (KesPopupSubmenuAim::triangleContains(apex, edge->p1(), edge->p2(), {x, y}))
                onTheWay = QPointF(x, y);
    ASSERT_TRUE(onTheWay) << "apex " << apex.x() << "," << apex.y() << " submenu " << submenu.x() << ","
                          << submenu.y() << " " << submenu.width() << "x" << submenu.height() << " next "
                          << next.x() << "," << next.y() << " " << next.width() << "x" << next.height();

    m_env->advance(0.15); // the first button's position is now old enough to be the apex
    m_env->movePointer(*onTheWay);
    EXPECT_EQ(m_controller->activeButton(), bar[0]);
    EXPECT_TRUE(m_controller->holdsHoverForSubmenuAim());
    m_env->advance(0.15); // the poll saw the pointer within the last 1/30 s
    EXPECT_EQ(m_controller->activeButton(), bar[0]);
    // 0.15 + 0.06 is 0.21 s of rest, just past the 0.2 s limit. The pointer has not moved since,
    // so the hold ends by time alone and Next takes over.
    m_env->advance(0.06); // resting 0.2 s on the neighbour makes it active
    EXPECT_FALSE(m_controller->holdsHoverForSubmenuAim());
    EXPECT_EQ(m_controller->activeButton(), bar[1]);
}

TEST_F(KesPopupControllerNavigationTest, LeavingTheAimTriangleOrPressingAKeyEndsTheHoldAtOnce)
{
    const QList<B *> bar = buttons({"Open", "Next", "Last"});
    giveDropdown(bar[0], {"A rather long first item title", "A rather long second item title"});
    m_controller->doPopupWithButtonRows({row(bar)}, QPointF(600, 1000), 1, false, nullptr);
    const QPointF start = centerOf(bar[0]);
    m_env->movePointer(start);
    m_controller->popupButtonDidRequestSecondaryAction(bar[0]);
    // Into the next button's lower left corner, towards the dropdown below.
    const QRectF next = C::screenFrameForButton(bar[1]);
    // With y up, top() is the lower edge, so adding 2 to both coordinates lands just inside the
    // lower left corner.
    const QPointF onTheWay(next.left() + 2, next.top() + 2);
    // Restores the start of a hold: Open active and the pointer on it for 0.15 s, long enough for
    // that place to become the apex, then a step into Next. Without the wait the apex could still
    // be an older position. It returns true only if the hold is on and Open kept the selection.
    const auto holdAgain = [&] {
        m_controller->setActiveButton(bar[0]);
        m_env->movePointer(start);
        m_env->advance(0.15);
        m_env->movePointer(onTheWay);
        return m_controller->holdsHoverForSubmenuAim() && m_controller->activeButton() == bar[0];
    };

    ASSERT_TRUE(holdAgain());
    m_env->movePointer(centerOf(bar[2]) + QPointF(0, 5)); // along the bar, away from the dropdown
    EXPECT_FALSE(m_controller->holdsHoverForSubmenuAim());
    // No time has passed since the move, so Last became active without the 0.2 s rest.
    EXPECT_EQ(m_controller->activeButton(), bar[2]);

    ASSERT_TRUE(holdAgain());
    key(C::KeyCodeRight);
    EXPECT_FALSE(m_controller->holdsHoverForSubmenuAim());
}

// Press and drag
// ---------------------------------------------------------------------------------------------

class KesPopupControllerPressTest : public KesPopupControllerNavigationTest {
protected:
    // Separate counters for the pressed button and for the item in its submenu, so a test can tell
    // which of the two a release performed.
    int m_presses = 0;
    int m_itemPresses = 0;
    B *m_source = nullptr;
    QList<B *> m_items;

    void SetUp() override
    {
        KesPopupControllerNavigationTest::SetUp();
        m_source = button("Copy", true, &m_presses);
        m_source->setSubmenuRevealKind(B::RevealContextSubmenu);
        m_items = {button("Option", true, &m_itemPresses)};
        m_source->setSecondaryTargetBlock([this] {
            if (!m_source->childButton())
                m_controller->pushPopupButtonRow(row(m_items, "sub", m_source, true), m_location, 1, nullptr);
        });
        m_controller->doPopupWithButtonRows({row({m_source, button("Other")})}, QPointF(600, 1000), 1, false,
                                            nullptr);
        // The pointer rests on the source and the scripted left button is down before any event is
        // sent, so the state read from m_env agrees with the press that follows.
        m_env->movePointer(centerOf(m_source));
        m_env->buttons = Qt::LeftButton;
    }
    void press()
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The press goes straight to the controller. The last argument is false because nothing
        // has performed the button yet; clickHolding further down passes true after performing it.
        m_controller->popupButton(m_source, &event, false);
    }
    /// The release as Qt delivers it: to the pressed button, which holds the implicit grab.
    void release()
    {
        // Cleared before the event is sent, since sendEvent handles it at once and anything
        // reading the scripted buttons must already see them up.
        m_env->buttons = Qt::NoButton;
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_source, &event);
    }
    void dragTo(QPointF point)
    {
        // Sets the pointer directly, so the move is reported only by the event sent to the pressed
        // button. That event has the same fixed coordinates each time, so the real place has to be
        // read from m_env.
        m_env->pointer = point;
        QMouseEvent event(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(m_source, &event);
    }
};

TEST_F(KesPopupControllerPressTest, AClickPerformsTheButtonOnRelease)
{
    press();
    EXPECT_TRUE(m_controller->mouseDownTrackingActive());
    release();
    EXPECT_FALSE(m_controller->mouseDownTrackingActive());
    EXPECT_EQ(m_presses, 1);
}

TEST_F(KesPopupControllerPressTest, HoldingStillOpensTheContextSubmenuAndReleasingOnTheButtonPerformsNothing)
{
    press();
    m_env->advance(0.24);
    EXPECT_EQ(m_source->childButton(), nullptr);
    m_env->advance(0.02);
    ASSERT_EQ(m_source->childButton(), m_items[0]);
    // The pointer has not left the button, so this release ends the hold: it neither performs Copy
    // nor dismisses the popup, and the submenu is left for choosing an item.
    release();
    EXPECT_EQ(m_presses, 0);
    EXPECT_FALSE(m_controller->cancelled());
}

TEST_F(KesPopupControllerPressTest, ReleasingOverAnItemOfTheHeldOpenSubmenuPerformsTheItem)
{
    press();
    m_env->advance(0.26);
    ASSERT_EQ(m_source->childButton(), m_items[0]);
    dragTo(centerOf(m_items[0]));
    EXPECT_EQ(m_controller->activeButton(), m_items[0]);
    // The event still goes to the source, which holds the grab, yet the item under the pointer is
    // the one performed.
    release();
    EXPECT_EQ(m_itemPresses, 1);
    EXPECT_EQ(m_presses, 0);
}

TEST_F(KesPopupControllerPressTest, DraggingDownEightPointsOpensTheSubmenuAtOnce)
{
    press();
    // Down is a smaller y. The second drag starts from the place the first one left in m_env, so
    // the two add up to 7 + 1 = 8 points, and exactly 8 is enough. The clock stands still, so the
    // hold delay cannot be what opens the submenu.
    dragTo(m_env->pointer - QPointF(0, 7));
    EXPECT_EQ(m_source->childButton(), nullptr);
    dragTo(m_env->pointer - QPointF(0, 1));
    EXPECT_EQ(m_source->childButton(), m_items[0]);
    release();
    EXPECT_EQ(m_presses, 0);
}

TEST_F(KesPopupControllerPressTest, APressEndedByTheDismissalPerformsNothing)
{
    press();
    m_controller->cancelPopupQuickly();
    EXPECT_FALSE(m_controller->mouseDownTrackingActive());
    // The button still receives its release after the popup is gone, and must not perform anything
    // then.
    release();
    EXPECT_EQ(m_presses, 0);
}

// A submenu button opens its submenu on mouse-down. Once it is open, a click on the button closes it, and
// nothing else; a press held on the button keeps it, as does a click on an action button.
TEST_F(KesPopupControllerNavigationTest, AClickOnTheButtonOfAnOpenSubmenuClosesIt)
{
    B *spelling = button("Spelling");
    spelling->setSubmenuRevealKind(B::RevealOwnSubmenu);
    const QList<B *> guesses = giveDropdown(spelling, {"quirk", "quick"});
    // The primary action only passes on to the secondary one, so performing the button on
    // mouse-down is what opens the submenu.
    spelling->setTargetBlock([spelling] { spelling->performSecondaryAction(); });
    spelling->setSubmenuToggleCloseBlock(
        [this](B *) { m_controller->popLastPopupButtonRowWithLocation(m_location, 1, nullptr); });
    m_controller->doPopupWithButtonRows({row({spelling, button("Copy")})}, m_location, 1, false, nullptr);
    m_env->movePointer(centerOf(spelling));
    ASSERT_EQ(spelling->childButton(), guesses[0]) << "resting on it opens it";
    const auto clickHolding = [&](double seconds) {
        // The order matters: the controller hears of the mouse-down first, then the button
        // performs, then the press itself arrives. Performing can open a closed submenu, and the
        // release must tell that one, which stays, from one already open before the press, which
        // closes.
        m_controller->popupButtonDidReceiveMouseDown(spelling);
        spelling->performPrimaryAction();
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        m_env->buttons = Qt::LeftButton;
        m_controller->popupButton(spelling, &down, true);
        m_env->advance(seconds);
        m_env->buttons = Qt::NoButton;
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(spelling, &up);
        EXPECT_FALSE(m_controller->mouseDownTrackingActive());
    };
    struct Case {
        const char *name;
        double heldSeconds;
        bool openAfter;
    };
    // The cases run in order on the same bar, each starting from the state the last one left. The
    // submenu is open at first; 0.3 s counts as a hold and keeps it, and the 0.05 s clicks then
    // close, open and close it.
    for (const Case &c : {Case{"held", 0.3, true}, Case{"clicked", 0.05, false},
                          Case{"clicked again", 0.05, true}, Case{"clicked once more", 0.05, false}}) {
        SCOPED_TRACE(c.name);
        clickHolding(c.heldSeconds);
        m_env->advance(0.1); // any hover reveal the release scheduled
        EXPECT_EQ(spelling->childButton() != nullptr, c.openAfter);
        EXPECT_EQ(m_controller->popupRows().size(), c.openAfter ? 2 : 1);
        EXPECT_FALSE(m_controller->cancelled()) << "the bar stays";
    }
}

// Tips
// -------------------------------------------------------------------------------------------------------

TEST_F(KesPopupControllerNavigationTest, TipsGoAboveTheBarElseBelowElseNowhere)
{
    const QSizeF tip(60, 20);
    const QList<B *> bar = buttons({"Copy", "Open"});
    giveDropdown(bar[1], {"Item"});
    m_controller->doPopupWithButtonRows({row(bar)}, QPointF(600, 600), 1, false, nullptr);
    const QRectF copy = C::screenFrameForButton(bar[0]);
    QRectF frame = m_controller->tipControllerFrameForTipOfSize(nullptr, tip, bar[0]);
    // The tip is centred on the button, half its width of 60 being 30, and rounded to a whole x.
    // It sits 6 points above bottom(), the upper edge on screen.
    EXPECT_EQ(frame, QRectF(std::round(copy.center().x() - 30), copy.bottom() + 6, 60, 20));

    // Near the top of the screen: below the bar.
    m_env->screens = {QRectF(0, 0, 2000, copy.bottom() + 10)};
    // The screen now ends 10 points above the bar, while the tip needs 6 + 20 = 26.
    frame = m_controller->tipControllerFrameForTipOfSize(nullptr, tip, bar[0]);
    EXPECT_EQ(frame.y(), copy.top() - 6 - 20);

    // With a dropdown open below the bar as well there is no place.
    m_controller->popupButtonDidRequestSecondaryAction(bar[1]);
    // The open dropdown takes the place below the bar and the screen edge still rules out the one
    // above, so the frame is null for the bar button and for an item of the dropdown alike.
    ASSERT_NE(bar[1]->childButton(), nullptr);
    EXPECT_TRUE(m_controller->tipControllerFrameForTipOfSize(nullptr, tip, bar[0]).isNull());
    EXPECT_TRUE(m_controller->tipControllerFrameForTipOfSize(nullptr, tip, bar[1]->childButton()).isNull());
}

TEST_F(KesPopupControllerNavigationTest, TheAutomaticKeyboardSelectionShowsNoTipUntilTheSelectionMoves)
{
    const QList<B *> bar = buttons({"Copy", "Paste"});
    m_controller->doPopupWithButtonRows({row(bar)}, m_location, 1, true, nullptr);
    for (B *b : bar)
        b->setTip(b->title()); // after arranging, which works out the tips of titled buttons (none)
    // This marks the selection as automatic, and it must come after the tips are set, or the
    // missing timer would prove nothing.
    m_controller->setInitialKeyboardActiveButton(bar[0]);
    EXPECT_EQ(m_controller->activeButton(), bar[0]);
    EXPECT_FALSE(m_controller->tipController()->showTimerPending());
    key(C::KeyCodeRight);
    EXPECT_TRUE(m_controller->tipController()->showTimerPending());
    // Back on the button that showed no tip at first: once the selection has been moved by key,
    // even that button gets its tip timer.
    key(C::KeyCodeLeft);
    EXPECT_TRUE(m_controller->tipController()->showTimerPending());
}

} // namespace
