// The popup controller's life cycle on a scripted pointer, clock and input: linking rows, showing,
// replacing, pushing and popping, the buttons it makes, and every way a popup is dismissed (the movement
// rule, clicks, keys and scrolling in other applications, another program's popup).

#include "PopupControllerFixture.h"

#include "Kes/popup/KesPopupTipController.h"
#include "XVKit/XVSystemQueries.h"

#include <QMouseEvent>

namespace {

using popuptest::PopupControllerTest;
using B = KesPopupWindowButton;
using namespace platform::InputEventType;

// The empty subclass only gives these tests a suite name of their own; m_controller, m_env and
// helpers such as showBar, buttons and row come from the shared fixture.
class KesPopupControllerTest : public PopupControllerTest {};

TEST_F(KesPopupControllerTest, LinksEachRowIntoARingAndAnswersItsFirstSelectableButton)
{
    // In a ring of one, the button is its own neighbour on both sides and both ends of the row at
    // once.
    KesPopupWindowButton *only = button("Only");
    EXPECT_EQ(m_controller->prepareButtonsForPopup({only}), only);
    EXPECT_EQ(only->prevButton(), only);
    EXPECT_EQ(only->nextButton(), only);
    EXPECT_TRUE(only->leftmost());
    EXPECT_TRUE(only->rightmost());

    const QList<B *> three = buttons({"A", "B", "C"});
    // A is disabled and B refuses active selection, so the answer is C. Both still keep their
    // places in the ring: being unselectable affects the returned button, not the links.
    three[0]->setEnabled(false);
    three[1]->setAcceptsActiveSelection(false);
    EXPECT_EQ(m_controller->prepareButtonsForPopup(three), three[2]);
    EXPECT_EQ(three[0]->prevButton(), three[2]);
    EXPECT_EQ(three[2]->nextButton(), three[0]);
    EXPECT_EQ(three[1]->prevButton(), three[0]);
    EXPECT_TRUE(three[0]->leftmost() && !three[0]->rightmost());
    EXPECT_TRUE(three[2]->rightmost() && !three[1]->leftmost() && !three[1]->rightmost());
    // An empty row is valid input and has no button to answer.
    EXPECT_EQ(m_controller->prepareButtonsForPopup({}), nullptr);
}

TEST_F(KesPopupControllerTest, ShowingAnnouncesThePopupAndStartsPollAndMonitorsThatDismissingStops)
{
    showBar({"Copy", "Paste"});
    EXPECT_FALSE(m_controller->cancelled());
    EXPECT_TRUE(m_controller->popupWindow()->isVisible());
    EXPECT_TRUE(m_controller->pollRunning());
    EXPECT_EQ(m_env->monitor->monitorCount(), 1);
    // The size is asserted, not just expected, because the next lines index the first entry.
    ASSERT_EQ(m_env->center->posted().size(), 1);
    EXPECT_EQ(m_env->center->posted()[0].first, "com.harrowind.common.PopupWillAppear");
    // The sender is what tells our own announcement from another program's, so it has to be our
    // own bundle identifier.
    EXPECT_EQ(m_env->center->posted()[0].second, XVOwnBundleIdentifier());
    // Our own announcement does not dismiss our own popup.
    EXPECT_FALSE(m_controller->cancelled());

    m_controller->cancelPopupQuickly();
    EXPECT_TRUE(m_controller->cancelled());
    EXPECT_FALSE(m_controller->popupWindow()->isVisible());
    EXPECT_FALSE(m_controller->pollRunning());
    EXPECT_FALSE(m_controller->monitorsInstalled());
    EXPECT_EQ(m_env->monitor->monitorCount(), 0);
    EXPECT_FALSE(m_controller->enableBoxDetect());
    // Rows stay until the next popup replaces them; a second dismissal changes nothing else.
    EXPECT_EQ(m_controller->popupRows().size(), 1);
    // The second dismissal takes the slow path after the quick one. The removal count stays at 1,
    // so the monitor is taken down once however often the popup is cancelled.
    m_controller->cancelPopupSlowly();
    EXPECT_EQ(m_env->monitor->removedCount(), 1);
    EXPECT_EQ(m_controller->popupButtons().size(), 2);
}

TEST_F(KesPopupControllerTest, AnotherProgramsPopupDismissesAtOnce)
{
    showBar({"Copy"});
    // The notification has the same name as our own but a different sender. No clock time passes
    // before the checks, so the window has to go without a fade.
    m_env->center->post(KesPopupController::kPopupWillAppearNotification, "org.example.other");
    EXPECT_TRUE(m_controller->cancelled());
    EXPECT_FALSE(m_controller->popupWindow()->isVisible());
}

TEST_F(KesPopupControllerTest, RowChangesAfterADismissalOrWithOneRowAreRefused)
{
    const QList<B *> bar = showBar({"Copy", "More"});
    // A popup keeps at least one row: with only the bar left there is nothing to pop, and the call
    // answers false.
    EXPECT_FALSE(m_controller->popLastPopupButtonRowWithLocation(m_location, 1, nullptr));

    const QList<B *> submenu = buttons({"One", "Two"});
    // The pushed row names bar[1] as its parent. The two bar buttons and the two submenu buttons
    // then make four, listed across both rows.
    ASSERT_TRUE(m_controller->pushPopupButtonRow(row(submenu, "sub", bar[1], true), m_location, 1, nullptr));
    EXPECT_EQ(m_controller->popupRows().size(), 2);
    EXPECT_EQ(m_controller->popupButtons().size(), 4);
    EXPECT_TRUE(bar[1]->submenuOpen());
    // The links are not symmetrical: the parent points to the first button of the submenu, while a
    // later button of that row, here the second, also points back to the parent.
    EXPECT_EQ(bar[1]->childButton(), submenu[0]);
    EXPECT_EQ(submenu[1]->parentButton(), bar[1]);

    ASSERT_TRUE(m_controller->popLastPopupButtonRowWithLocation(m_location, 1, nullptr));
    EXPECT_EQ(m_controller->popupRows().size(), 1);
    EXPECT_EQ(m_controller->popupButtons(), bar);
    // Popping has to undo the links in both directions, or the bar button would go on showing an
    // open submenu and pointing at a row no longer in the popup.
    EXPECT_FALSE(bar[1]->submenuOpen());
    EXPECT_EQ(bar[1]->childButton(), nullptr);
    EXPECT_EQ(submenu[0]->parentButton(), nullptr);

    m_controller->cancelPopupQuickly();
    const QList<B *> other = buttons({"X"});
    // After a dismissal all three row changes answer false and leave the old bar in place, so a
    // late callback cannot bring a dismissed popup back or alter its rows.
    EXPECT_FALSE(m_controller->pushPopupButtonRow(row(other, "sub", bar[0]), m_location, 1, nullptr));
    EXPECT_FALSE(m_controller->replacePopupWithButtonRows({row(other)}, m_location, 1, nullptr));
    EXPECT_FALSE(m_controller->popLastPopupButtonRowWithLocation(m_location, 1, nullptr));
    EXPECT_EQ(m_controller->popupButtons(), bar);
    EXPECT_FALSE(m_controller->popupWindow()->isVisible());
}

TEST_F(KesPopupControllerTest, ReplacingRowsLinksTheNewOnesAndRearmsTheMovementRule)
{
    showBar({"Copy"});
    const QList<B *> next = buttons({"Cut", "Paste"});
    ASSERT_TRUE(m_controller->replacePopupWithButtonRows({row(next)}, m_location, 1, nullptr));
    EXPECT_EQ(m_controller->popupButtons(), next);
    EXPECT_EQ(next[0]->nextButton(), next[1]);
    // Replacing rows leaves the movement rule running, with the pointer treated as having started
    // inside.
    EXPECT_TRUE(m_controller->enableBoxDetect());
    EXPECT_FALSE(m_controller->mouseStartsOutside());
}

TEST_F(KesPopupControllerTest, KeyboardModeActivatesTheGivenOrFirstSelectableButton)
{
    // The disabled button stands first, so that the first selectable button differs from the first
    // in the row.
    KesPopupWindowButton *disabled = button("Off");
    disabled->setEnabled(false);
    KesPopupWindowButton *first = button("Copy");
    KesPopupWindowButton *second = button("Paste");
    m_controller->doPopupWithButtonRows({row({disabled, first, second})}, m_location, 1, true, nullptr);
    EXPECT_EQ(m_controller->activeButton(), first);
    m_controller->cancelPopupQuickly();

    // A button given explicitly wins over the first selectable one, which would be Copy.
    m_controller->doPopupWithButtonRows({row({disabled, first, second})}, m_location, 1, true, second);
    EXPECT_EQ(m_controller->activeButton(), second);
    m_controller->cancelPopupQuickly();

    // Outside keyboard mode the pointer decides.
    m_controller->setActiveButton(nullptr);
    // The same button is passed as in the case before, but with the keyboard argument false it
    // must not become active.
    m_controller->doPopupWithButtonRows({row({first, second})}, m_location + QPointF(0, 300), 1, false,
                                        second);
    EXPECT_EQ(m_controller->activeButton(), nullptr);
}

TEST_F(KesPopupControllerTest, AButtonThatCancelsDismissesBeforeItsBlockRunsAndRecordsItsFrame)
{
    // The flag starts false and is written only inside the block, so finding it true later proves
    // both that the block ran and that the popup was already cancelled by then.
    bool cancelledWhenRun = false;
    KesPopupWindowButton *paste = m_controller->newButtonWithTitle(
        "Paste", nullptr, true, [&] { cancelledWhenRun = m_controller->cancelled(); });
    m_buttons.emplace_back(paste);
    int stays = 0;
    // This button does not cancel, so its action runs with the popup still up; the counter shows
    // that it ran exactly once.
    KesPopupWindowButton *stay = button("Stay", false, &stays);
    EXPECT_EQ(paste->title(), "Paste");
    EXPECT_EQ(paste->accessibilityTitle(), "Paste");
    m_controller->doPopupWithButtonRows({row({paste, stay})}, m_location, 1, false, nullptr);

    stay->performPrimaryAction();
    EXPECT_EQ(stays, 1);
    EXPECT_FALSE(m_controller->cancelled());
    EXPECT_EQ(m_controller->lastClickedButtonFrame(), KesPopupController::screenFrameForButton(stay));

    paste->performPrimaryAction();
    EXPECT_TRUE(cancelledWhenRun);
    EXPECT_FALSE(m_controller->popupWindow()->isVisible());
    // The popup is hidden by now, but its rows stay after a dismissal, so the button's frame can
    // still be worked out for the comparison.
    EXPECT_EQ(m_controller->lastClickedButtonFrame(), KesPopupController::screenFrameForButton(paste));
}

TEST_F(KesPopupControllerTest, ScreenFramesAreInPopupCoordinatesAndHitTestingFindsTheButton)
{
    const QList<B *> bar = showBar({"Copy", "Paste"});
    const QRectF frame = m_controller->popupWindow()->popupFrame();
    const QRectF copy = KesPopupController::screenFrameForButton(bar[0]);
    const QRectF paste = KesPopupController::screenFrameForButton(bar[1]);
    EXPECT_TRUE(frame.contains(copy)) << frame.x() << "," << frame.y() << " " << copy.x() << "," << copy.y();
    EXPECT_LT(copy.x(), paste.x());
    EXPECT_DOUBLE_EQ(copy.y(), paste.y());
    EXPECT_EQ(m_controller->buttonAtScreenPoint(copy.center()), bar[0]);
    EXPECT_EQ(m_controller->buttonAtScreenPoint(paste.center()), bar[1]);
    // Five points beyond the corner on both axes lies outside the popup, where hit testing answers
    // null, not the nearest button.
    EXPECT_EQ(m_controller->buttonAtScreenPoint(frame.topLeft() - QPointF(5, 5)), nullptr);
    // A button that was never put into a popup has no place on screen, and its frame is null.
    EXPECT_TRUE(KesPopupController::screenFrameForButton(button("Unshown")).isNull());

    // The pointer is set directly and the clock is not advanced, so the answer has to be right
    // without waiting for a poll.
    m_env->pointer = copy.center();
    EXPECT_TRUE(m_controller->isMouseActiveInPopup());
    m_env->pointer = frame.topLeft() - QPointF(5, 5);
    EXPECT_FALSE(m_controller->isMouseActiveInPopup());
}

TEST_F(KesPopupControllerTest, ThePollMakesTheButtonUnderThePointerActive)
{
    const QList<B *> bar = showBar({"Copy", "Paste"});
    m_env->movePointer(centerOf(bar[1]));
    EXPECT_EQ(m_controller->activeButton(), bar[1]);
    m_env->movePointer(centerOf(bar[0]));
    EXPECT_EQ(m_controller->activeButton(), bar[0]);
    // Leaving the popup clears the active button. It also sets up the next check: with nothing
    // active, any later activation could only come from the move onto bar[1].
    m_env->movePointer(m_controller->popupWindow()->popupFrame().topLeft() + QPointF(-30, -30));
    EXPECT_EQ(m_controller->activeButton(), nullptr);

    set("DisableMouseStatePoll", true);
    m_env->movePointer(centerOf(bar[1]));
    EXPECT_EQ(m_controller->activeButton(), nullptr);
}

TEST_F(KesPopupControllerTest, EachPollReadsThePointerOnceAndItsHoverRepairUsesThatReading)
{
    // Tracking lost: only the poll's repair (which now sees the scripted pointer) changes hover.
    set("SimulateTrackingLoss", true);
    const QList<B *> bar = showBar({"Copy", "Paste", "Cut", "Look Up"});
    // One poll interval passes before the counter is reset, so that readings made while showing
    // the bar are not counted.
    m_env->advance(1.0 / 30);
    m_env->pointerReads = 0;
    m_env->advance(1.0 / 30); // the pointer rests: the repair alone
    EXPECT_EQ(m_env->pointerReads, 1);
    m_env->movePointer(centerOf(bar[2]));
    EXPECT_TRUE(bar[2]->mouseInside());
    EXPECT_FALSE(bar[1]->mouseInside());
    EXPECT_EQ(m_controller->activeButton(), bar[2]);
    m_env->pointerReads = 0;
    // The small step stays on the same button, so tracking and repair both have work to do. If
    // each read the pointer for itself, the count would be 2.
    m_env->movePointer(centerOf(bar[2]) + QPointF(2, 1)); // it moved: tracking and the repair
    EXPECT_EQ(m_env->pointerReads, 1);

    // Moving on: the repair exits the old button and enters the new one.
    m_env->movePointer(centerOf(bar[1]));
    EXPECT_TRUE(bar[1]->mouseInside());
    EXPECT_FALSE(bar[2]->mouseInside());
}

// The movement rule -----------------------------------------------------------------------------------------

TEST_F(KesPopupControllerTest, APointerStartingFarAwayGetsFiveSecondsThenTheDismissTimeOnceItCameNear)
{
    set("PopupDismissDistance", 40);
    set("PopupDismissTime", 0.5);
    // The pointer 100 points below the bar when it appears.
    showBar({"Copy"});
    // In popup coordinates y grows upwards, so QRectF's top(), the smallest y, is the lower edge
    // of the frame. Subtracting 100 from it therefore puts the pointer below the bar.
    const QRectF extended = m_controller->popupWindow()->extendedFrame();
    const QPointF far(extended.center().x(), extended.top() - 100);
    m_env->pointer = far;
    // The start is judged when detection starts, so it is started again now that the pointer is
    // far away. A start outside gets no grace square, hence the null mouseBox.
    m_controller->startBoxDetect();
    EXPECT_TRUE(m_controller->mouseStartsOutside());
    EXPECT_TRUE(m_controller->mouseBox().isNull());

    m_env->pointer = far - QPointF(0, 20);
    postGlobal(MouseMoved);
    EXPECT_TRUE(m_controller->cancelTimerPending());
    // 4.9 seconds is just short of the five allowed to a pointer that started outside, and long
    // past the 0.5 second dismiss time, which must not apply yet.
    m_env->advance(4.9);
    EXPECT_FALSE(m_controller->cancelled());

    // Coming into the box cancels the timer, and from then on leaving it dismisses after the dismiss time.
    m_env->pointer = extended.center();
    postGlobal(MouseMoved);
    EXPECT_FALSE(m_controller->cancelTimerPending());
    EXPECT_FALSE(m_controller->mouseStartsOutside());
    m_env->pointer = far;
    postGlobal(MouseMoved);
    // Now the short time applies: at 0.49 seconds the popup is still up, and the next 0.02 bring
    // the total to 0.51, past the 0.5 limit.
    m_env->advance(0.49);
    EXPECT_FALSE(m_controller->cancelled());
    m_env->advance(0.02);
    EXPECT_TRUE(m_controller->cancelled());
}

TEST_F(KesPopupControllerTest, TheGraceSquareAroundTheStartKeepsSmallMovesAcrossTheBoxEdge)
{
    set("PopupDismissDistance", 40);
    showBar({"Copy"});
    const QRectF box = m_controller->box();
    // Start just inside the box's bottom edge, then cross it by 10 points.
    m_env->pointer = QPointF(box.center().x(), box.top() + 5);
    m_controller->stopBoxDetect();
    // Detection is restarted after the pointer is placed, because the start position decides both
    // mouseStartsOutside and the grace square.
    m_controller->startBoxDetect();
    EXPECT_FALSE(m_controller->mouseStartsOutside());
    // The square reaches the dismiss distance of 40 to each side of the start, which makes it 80
    // by 80.
    EXPECT_EQ(m_controller->mouseBox(), QRectF(m_env->pointer - QPointF(40, 40), QSizeF(80, 80)));
    // The pointer is now 5 points outside the box but only 10 from its start, well within the
    // square's 40, so no timer may begin.
    m_env->pointer = QPointF(box.center().x(), box.top() - 5);
    postGlobal(MouseMoved);
    EXPECT_FALSE(m_controller->cancelTimerPending());
    m_env->advance(2);
    EXPECT_FALSE(m_controller->cancelled());
}

TEST_F(KesPopupControllerTest, LeavingTwiceWithinTheDismissTimeKeepsTheFirstTimer)
{
    set("PopupDismissDistance", 40);
    set("PopupDismissTime", 0.5);
    showBar({"Copy"});
    const QRectF box = m_controller->box();
    const QPointF outside(box.center().x(), box.top() - 200);
    m_env->pointer = outside;
    postGlobal(MouseMoved);
    m_env->advance(0.3);
    m_env->pointer = outside - QPointF(0, 50);
    postGlobal(MouseMoved);
    // 0.3 and 0.21 seconds make 0.51 since the pointer first left, past the 0.5 limit. Had the
    // second move restarted the timer, only 0.21 would have run and the popup would still be up.
    m_env->advance(0.21);
    EXPECT_TRUE(m_controller->cancelled());
}

// Input in other applications -------------------------------------------------------------------------------

TEST_F(KesPopupControllerTest, ScrollingThreeClicksInAllDismissesSlowly)
{
    struct Case {
        const char *name;
        QList<QPointF> steps;
        bool dismissed;
    };
    // Step sizes add up whatever their direction: 1 up, 1 down and 0.9 sideways make 2.9, not 0.9,
    // and 1.5 sideways with 1.5 upright reaches 3. Ten steps of 0.3 added as doubles give
    // 2.9999999999999996, so the limit has to tolerate rounding.
    const Case cases[] = {
        {"2.9 in all keeps it", {{0, 1}, {0, -1}, {0.9, 0}}, false},
        {"three wheel clicks", {{0, -1}, {0, -1}, {0, -1}}, true},
        {"smooth steps reach 3.0",
         {{0, 0.3}, {0, 0.3}, {0, 0.3}, {0, 0.3}, {0, 0.3}, {0, 0.3}, {0, 0.3}, {0, 0.3}, {0, 0.3}, {0, 0.3}},
         true},
        {"sideways counts too", {{-1.5, 0}, {0, 1.5}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        showBar({"Copy"});
        for (const QPointF &step : c.steps)
            postScroll(step.x(), step.y());
        EXPECT_EQ(m_controller->cancelled(), c.dismissed);
        if (c.dismissed) {
            // With a fade: still on screen, but dismissed and the distance reset.
            EXPECT_TRUE(m_controller->popupWindow()->isVisible());
            EXPECT_EQ(m_controller->scrollDistance(), 0);
        }
        // The quick cancel ends a fade still running, or a popup the case kept, before the next
        // case shows its bar.
        m_controller->cancelPopupQuickly();
    }
}

TEST_F(KesPopupControllerTest, AClickElsewhereDismissesAtOnceButNotOneInsideThePopupOrInOurOwnWindows)
{
    // The two clicks that keep the popup come before the one that dismisses it, and each button
    // type gets a fresh bar.
    for (const quint32 type : {LeftMouseDown, RightMouseDown, OtherMouseDown}) {
        SCOPED_TRACE(type);
        const QList<B *> bar = showBar({"Copy"});
        m_env->pointer = centerOf(bar[0]);
        postGlobal(type);
        EXPECT_FALSE(m_controller->cancelled());
        m_env->pointer = m_location + QPointF(500, 300);
        // The pointer is now outside the popup, so only the window number decides: 42 is listed as
        // our own and keeps the popup, 77 is not and dismisses it.
        m_env->ownWindows = {42};
        postGlobal(type, 42);
        EXPECT_FALSE(m_controller->cancelled());
        postGlobal(type, 77);
        EXPECT_TRUE(m_controller->cancelled());
        EXPECT_FALSE(m_controller->popupWindow()->isVisible());
    }
}

TEST_F(KesPopupControllerTest, TypingElsewhereDismissesExceptOurOwnKeysKeyboardModeAndScreenshotMode)
{
    showBar({"Copy"});
    // A key the program posted itself comes back once as its own; the same key again is the user's.
    XVPostedKeyRegistry::shared().recordPosted({9, true, 0});
    // This key uses up the recorded posting, which is why the same key 9 dismisses the popup at
    // the end of this sequence.
    postKey(9);
    EXPECT_FALSE(m_controller->cancelled());

    m_env->keyboardFocus = true;
    // Key 1 was never recorded as posted, so here and in screenshot mode it is the mode alone that
    // keeps the popup.
    postKey(1);
    EXPECT_FALSE(m_controller->cancelled());
    m_env->keyboardFocus = false;

    set("ScreenshotMode", true);
    postKey(1);
    EXPECT_FALSE(m_controller->cancelled());
    set("ScreenshotMode", false);

    postKey(9);
    EXPECT_TRUE(m_controller->cancelled());

    // In keyboard mode typing is meant for the popup itself, so a key that would dismiss an
    // ordinary bar leaves this one up.
    showBar({"Copy"}, true);
    postKey(1);
    EXPECT_FALSE(m_controller->cancelled());
}

TEST_F(KesPopupControllerTest, KeyboardModeLosingTheKeyboardDismisses)
{
    showBar({"Copy"});
    // A popup outside keyboard mode does not depend on the keyboard, so losing it means nothing
    // there.
    m_controller->popupWindowDidResignKey();
    EXPECT_FALSE(m_controller->cancelled());
    m_controller->cancelPopupQuickly();
    showBar({"Copy"}, true);
    m_controller->popupWindowDidResignKey();
    EXPECT_TRUE(m_controller->cancelled());
}

TEST_F(KesPopupControllerTest, APressWhoseReleaseWentElsewhereEndsWithoutPerformingAnything)
{
    int presses = 0;
    KesPopupWindowButton *copy = button("Copy", true, &presses);
    m_controller->doPopupWithButtonRows({row({copy})}, m_location, 1, false, nullptr);
    m_env->pointer = centerOf(copy);
    // The scripted button stays held through the first half, so the poll cannot end the press by
    // seeing it released; only the raw release and its grace time can.
    m_env->buttons = Qt::LeftButton;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    m_controller->popupButton(copy, &press, false);
    EXPECT_TRUE(m_controller->mouseDownTrackingActive());

    // The raw release was seen, but the button never got its own.
    postGlobal(LeftMouseUp, 0);
    m_env->advance(KesPopupController::kLostReleaseGraceSeconds + 0.01);
    EXPECT_FALSE(m_controller->mouseDownTrackingActive());
    // Copy both counts its presses and cancels when performed, so a zero count and a popup still
    // up together show that the press ended without an action.
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(m_controller->cancelled());

    // A release lost without any trace: the poll sees no button held.
    m_controller->popupButton(copy, &press, false);
    m_env->buttons = Qt::NoButton;
    // 0.05 seconds is longer than one poll interval of 1/30, so at least one poll sees that no
    // button is held.
    m_env->advance(0.05);
    EXPECT_FALSE(m_controller->mouseDownTrackingActive());
    EXPECT_EQ(presses, 0);
}

} // namespace
