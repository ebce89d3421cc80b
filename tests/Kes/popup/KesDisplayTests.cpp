// The display's road from a resolved menu to the controller: which rows and buttons it builds, what a
// press does, where the popup goes and on which side, and how it pages.

#include "KesDisplayFixture.h"

#include "Kes/actions/perform/KesActionFlags.h"
#include "Kes/extensions/KesTransform.h"

#include <QCoreApplication>

namespace {

using namespace displaytest;
using Call = RecordingPopupController::Call;

// Adds an action that asks to keep the popup open, and a short way to the newest call the
// recording controller took down.
class KesDisplayTest : public DisplayTest {
protected:
    // The action keeps the bare pointer, so the counter must outlive every button that can still
    // run the block.
    static std::shared_ptr<KesMenuAction> stayVisibleAction(const QString &title, int *performed)
    {
        const auto flags = KesActionFlags::flagsWithDictionary(
            KesTransform::dictionaryWithStandardizedKeys({{"Stay Visible", true}}), nullptr, nullptr,
            nullptr);
        return std::make_shared<KesMenuAction>(title, nullptr, flags, [performed] { ++*performed; });
    }
    // Needs at least one recorded call, as last() on an empty list is invalid. The reference is
    // into the controller's list, so read it at once and do not hold it over a further call.
    const Call &lastCall() const { return m_controller->calls.last(); }
};

TEST_F(KesDisplayTest, AMenuBecomesANewPopupBesideThePointer)
{
    int copied = 0;
    m_display->presentResolvedMenuNodes(resolve({action("Copy", [&] { ++copied; }), action("Paste"),
                                                 std::make_shared<KesMenuSeparator>(), action("Search")}),
                                        anEvent());
    // The order matters: the popup that may still be up is told to go before the new one is
    // opened. Tests that skip these calls later count two for each presentation.
    EXPECT_EQ(m_controller->callKinds(), QStringList({"cancelSlowly", "doPopup"}));
    EXPECT_EQ(lastCall().location, m_pointer);
    EXPECT_EQ(lastCall().side, 0);
    EXPECT_FALSE(lastCall().keyboardMode);
    EXPECT_FALSE(lastCall().active) << "a mouse popup selects nothing by itself";
    ASSERT_EQ(m_controller->onScreen.size(), 1);
    const KesPopupWindowButtonRow::Ptr row = m_controller->onScreen[0];
    EXPECT_EQ(row->identifier(), "root");
    EXPECT_FALSE(row->vertical());
    EXPECT_TRUE(row->preservesExistingFrame());
    EXPECT_EQ(m_controller->titles(), QStringList({"Copy", "Paste", "Search"}));
    QStringList segments;
    for (B *button : row->buttons())
        segments << button->layoutSegmentIdentifier();
    // A separator makes no button of its own but starts a new segment, so Copy and Paste share
    // section-0 and Search after it gets section-1.
    EXPECT_EQ(segments, QStringList({"section-0", "section-0", "section-1"}));

    B *copy = m_controller->buttonTitled("Copy");
    EXPECT_TRUE(copy->property("cancels").toBool());
    EXPECT_TRUE(copy->representedMenuNode());
    m_controller->press(copy);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(lastCall().kind, "cancelQuickly") << "the popup closes before the action runs";
}

TEST_F(KesDisplayTest, AnEmptyMenuShowsNothingAndLeavesThePopupAlone)
{
    m_display->presentResolvedMenuNodes(resolve({action("Copy")}), anEvent());
    // Taken after the first popup is up, so the comparison below also rules out a cancelSlowly for
    // the empty menu.
    const qsizetype before = m_controller->calls.size();
    m_display->presentResolvedMenuNodes({}, anEvent());
    EXPECT_EQ(m_controller->calls.size(), before);
    // The display forgets its rows while the controller still shows Copy: after an empty menu the
    // two differ on purpose.
    EXPECT_TRUE(m_display->menuRows().isEmpty());
    EXPECT_EQ(m_controller->titles(), QStringList({"Copy"}));
}

TEST_F(KesDisplayTest, InitiallyDisplayedSubmenus)
{
    struct Case {
        const char *name;
        // A function and not a finished list, so that each case builds nodes of its own when its
        // turn comes.
        std::function<KesMenuNodeList()> menu;
        bool disable;
        QStringList titles;
        // Whether the row's identifier starts with "initial-". In these cases that goes together
        // with the back button: a sole submenu shown in place of the root has neither.
        bool initialIdentifier;
    };
    // The submenu's own row replaces the root row at once. It gets a back button unless the
    // submenu is the menu's single top-level node; a section around it already counts as something
    // to go back to, and so does an outer submenu.
    const QList<Case> cases{
        {"beside another item: a back button",
         [] {
             return KesMenuNodeList{action("Copy"), submenu("Translate", {action("French")}, true)};
         },
         false,
         {"Main Menu", "French"},
         true},
        {"the only item: no back button",
         [] { return KesMenuNodeList{submenu("Translate", {action("French")}, true)}; },
         false,
         {"French"},
         false},
        {"inside a section: always a back button",
         [] { return KesMenuNodeList{section({submenu("Translate", {action("French")}, true)})}; },
         false,
         {"Main Menu", "French"},
         true},
        {"inside another submenu",
         [] { return KesMenuNodeList{submenu("Outer", {submenu("Inner", {action("Deep")}, true)})}; },
         false,
         {"Main Menu", "Deep"},
         true},
        {"switched off: the root row",
         [] {
             return KesMenuNodeList{action("Copy"), submenu("Translate", {action("French")}, true)};
         },
         true,
         {"Copy", "Translate"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set("DisableInitialDisplay", c.disable);
        // The same display is used for all cases, each presentation replacing the one before.
        // DisableInitialDisplay is therefore written in every round, not just where it is true.
        m_display->presentResolvedMenuNodes(resolve(c.menu()), anEvent());
        EXPECT_EQ(m_controller->titles(), c.titles);
        ASSERT_EQ(m_controller->onScreen.size(), 1);
        EXPECT_EQ(m_controller->onScreen[0]->identifier().startsWith("initial-"), c.initialIdentifier);
        // Even the submenu nested in Outer comes up as a single row: the levels above it are not
        // stacked beneath.
        EXPECT_EQ(m_display->menuRows().size(), 1);
    }
}

TEST_F(KesDisplayTest, MainMenuShowsTheRootRowInPlaceWithoutReopeningTheSubmenu)
{
    m_display->presentResolvedMenuNodes(
        resolve({action("Copy"), submenu("Translate", {action("French"), action("German")}, true)}),
        anEvent());
    B *back = m_controller->buttonTitled("Main Menu");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->role(), B::RoleBack);
    EXPECT_EQ(back->tip(), "Main Menu");
    // The frame passed along is where the button was on screen. Its left edge, x = 123, becomes
    // the anchor value checked below, so the root row starts where the back button stood.
    m_controller->press(back, QRectF(123, 480, 28, 28));
    EXPECT_EQ(lastCall().kind, "replace");
    EXPECT_EQ(lastCall().anchor.kind, KesPopupWindowButtonRow::AnchorLeftEdge);
    EXPECT_DOUBLE_EQ(lastCall().anchor.value, 123);
    EXPECT_EQ(lastCall().location, m_pointer) << "the anchor of the first showing";
    EXPECT_EQ(m_controller->titles(), QStringList({"Copy", "Translate"}));
    ASSERT_EQ(m_display->menuRows().size(), 1);
    // The submenu is still marked as initially displayed at this point. If the root row were built
    // by the same path as the first showing, pressing Main Menu would lead straight back into it.
    EXPECT_FALSE(m_display->menuRows()[0]->showsInitialDisplayBackButton());
}

TEST_F(KesDisplayTest, AnInitialSubmenuShowsWhatItHoldsWithoutFetching)
{
    int fetched = 0;
    // The provider counts and never delivers. A display that waited for children would show
    // nothing, whereas this one builds the row from what the node holds, which is the back button
    // alone.
    const auto lazy = KesMenuSubmenu::submenuWithTitle(
        "Lazy", nullptr, [&fetched](const KesMenuNode::ChildrenDelivery &) { ++fetched; }, true);
    m_display->presentResolvedMenuNodes(resolve({action("Copy"), lazy}), anEvent());
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(m_controller->titles(), QStringList({"Main Menu"}));
}

TEST_F(KesDisplayTest, WhatEachKindOfNodeButtonDoes)
{
    int performed = 0;
    const auto stay = stayVisibleAction("Stay", &performed);
    // Children but no performer: the press can only open them.
    const auto container = std::make_shared<KesMenuAction>(
        "Container", nullptr, KesMenuNodeList{action("Inside")}, nullptr, nullptr);
    // Neither children nor performer, so there is nothing a press could do.
    const auto inert = std::make_shared<KesMenuAction>("Inert", nullptr, nullptr, KesActionPerformerPtr());
    // Children and a performer. Adding 10 instead of 1 tells this action's run apart from a run of
    // Stay, which shares the counter.
    const auto both = std::make_shared<KesMenuAction>(
        "Both", nullptr, KesMenuNodeList{action("Extra")}, nullptr,
        std::make_shared<KesActionPerformer>([&performed] { performed += 10; }));
    const auto sub = submenu("Sub", {action("One")});
    // Resolved once and presented several times, so presenting must not use up or alter the
    // resolved nodes.
    const KesResolvedMenuNodeList menu = resolve({stay, container, inert, both, sub});

    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "keyboard" : "mouse");
        // Both the placement and the display's mode are set, because a presentation that is not
        // synthetic switches keyboard mode off again.
        m_placement.synthetic = keyboard;
        m_display->setKeyboardMode(keyboard);
        m_display->presentResolvedMenuNodes(menu, anEvent());
        EXPECT_EQ(m_controller->buttonTitled("Stay")->property("cancels").toBool(), keyboard)
            << "stay-visible keeps the popup only under the mouse";
    }
    m_placement.synthetic = false;
    // The loop ended in the keyboard round, so the menu is presented anew under the mouse before
    // its buttons are looked up.
    m_display->presentResolvedMenuNodes(menu, anEvent());
    B *containerButton = m_controller->buttonTitled("Container");
    EXPECT_FALSE(containerButton->property("cancels").toBool());
    EXPECT_TRUE(containerButton->activatesPrimaryActionOnMouseDown());
    B *inertButton = m_controller->buttonTitled("Inert");
    EXPECT_FALSE(inertButton->primaryActionEnabled());
    EXPECT_FALSE(inertButton->acceptsActiveSelection());
    B *bothButton = m_controller->buttonTitled("Both");
    // With a performer present the children move to the secondary action, and the reveal kind
    // tells them from a plain submenu, which reveals its own.
    EXPECT_EQ(bothButton->submenuRevealKind(), B::RevealContextSubmenu);
    EXPECT_TRUE(bothButton->hasSecondaryAction());
    B *subButton = m_controller->buttonTitled("Sub");
    EXPECT_TRUE(subButton->showsSubmenuIndicator());
    EXPECT_EQ(subButton->submenuRevealKind(), B::RevealOwnSubmenu);
    EXPECT_TRUE(subButton->activatesPrimaryActionOnMouseDown());

    m_controller->press(bothButton);
    EXPECT_EQ(performed, 10) << "a performable action with children performs";
    // Still one row: the press ran the performer and did not push the row with Extra.
    EXPECT_EQ(m_display->menuRows().size(), 1);

    EXPECT_EQ(lastCall().kind, "cancelQuickly");

    // The press above closed the popup. A fresh presentation makes new buttons, and the pointers
    // have to be fetched again.
    m_display->presentResolvedMenuNodes(menu, anEvent());
    containerButton = m_controller->buttonTitled("Container");
    inertButton = m_controller->buttonTitled("Inert");
    m_controller->press(containerButton);
    EXPECT_EQ(lastCall().kind, "push") << "an action without a performer opens its children";
    EXPECT_EQ(m_controller->titles(1), QStringList({"Inside"}));

    // Called directly on the button and not through the controller's press, so the action itself
    // is shown to be empty. The two rows are the root and the one holding Inside.
    inertButton->performPrimaryAction();
    EXPECT_EQ(m_display->menuRows().size(), 2) << "an inert button does nothing";
}

TEST_F(KesDisplayTest, ASubmenuOpensOnceAndClosesWhenAnotherButtonIsPressed)
{
    m_display->presentResolvedMenuNodes(
        resolve({submenu("Sub", {action("One"), action("Two")}), action("Copy")}), anEvent());
    B *sub = m_controller->buttonTitled("Sub");
    m_controller->press(sub, QRectF(50, 500, 40, 28));
    // Pressing the source button again while its row is open must not stack a second copy, hence
    // exactly one push below.
    m_controller->press(sub, QRectF(50, 500, 40, 28));
    EXPECT_EQ(m_controller->callKinds().count("push"), 1);
    ASSERT_EQ(m_controller->onScreen.size(), 2);
    const KesPopupWindowButtonRow::Ptr pushed = m_controller->onScreen[1];
    // The number is the row's place in the stack: the root is row 0 and this one lies directly
    // above it.
    EXPECT_TRUE(pushed->identifier().startsWith("row-1-"));
    EXPECT_EQ(pushed->sourceButton(), sub);
    EXPECT_EQ(pushed->sourceAnchor(), QRectF(50, 500, 40, 28));
    EXPECT_TRUE(pushed->vertical());
    // The display's own record and the row given to the controller must carry the same anchor,
    // since both describe the same opening.
    EXPECT_EQ(m_display->menuRows()[1]->sourceAnchor(), QRectF(50, 500, 40, 28));

    // A press on the root row outside the open submenu closes it (the mouse-down block).
    m_controller->buttonTitled("Copy")->handleMouseDown();
    // A mouse-down is enough; the button's primary action has not run at this point.
    EXPECT_EQ(lastCall().kind, "pop");
    EXPECT_EQ(m_display->menuRows().size(), 1);
    EXPECT_EQ(m_controller->onScreen.size(), 1);
}

TEST_F(KesDisplayTest, RefusedChangesLeaveTheStackInStepWithTheScreen)
{
    m_display->presentResolvedMenuNodes(resolve({submenu("Sub", {action("One")}), action("Copy")}),
                                        anEvent());
    // Switched on after the root row is up, so that the push is the first change to be turned
    // down.
    m_controller->refuseChanges = true;
    m_controller->press(m_controller->buttonTitled("Sub"));
    // The controller records a call even when it refuses it, so the push shows up here although
    // nothing new is on screen.
    EXPECT_EQ(lastCall().kind, "push");
    EXPECT_EQ(m_display->menuRows().size(), 1) << "the refused row is taken off again";
    // Buttons released with deleteLater live on until their deferred-delete event is handled.
    // Sending those events by hand stands for a turn of the event loop; without it the count below
    // could still find One.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The list holds QPointers, which turn null when their button is destroyed. The test for b
    // must come first, or reading the title would go through a null pointer.
    EXPECT_EQ(std::count_if(m_controller->made.begin(), m_controller->made.end(),
                            [](const QPointer<B> &b) { return b && b->title() == "One"; }),
              0)
        << "the buttons of a row never shown are freed";
}

TEST_F(KesDisplayTest, LateChildrenAreDroppedOnceThePopupChanged)
{
    KesMenuNode::ChildrenDelivery deliver;
    // The delivery is copied out of the provider and called later, which lets the test choose the
    // moment at which the children arrive.
    const auto lazy = KesMenuSubmenu::submenuWithTitle(
        "Lazy", nullptr, [&deliver](const KesMenuNode::ChildrenDelivery &d) { deliver = d; }, false);
    m_display->presentResolvedMenuNodes(resolve({lazy, action("Copy")}), anEvent());
    m_controller->press(m_controller->buttonTitled("Lazy"));
    // Stops here if the press did not start the fetch, as there would be nothing to call below.
    ASSERT_TRUE(deliver);
    // Replaces the popup while Lazy is still waiting, so the row that asked for the children no
    // longer exists when they come.
    m_display->presentResolvedMenuNodes(resolve({action("Other"), action("Event")}), anEvent());
    deliver({action("Late")});
    // The delivery may be handled through queued events. Two passes give a wrongly kept request
    // the chance to push its row before the check that none was pushed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_controller->callKinds().contains("push"));
    EXPECT_EQ(m_controller->titles(), QStringList({"Other", "Event"}));
}

TEST_F(KesDisplayTest, LazyChildrenOpenWhenTheyArrive)
{
    KesMenuNode::ChildrenDelivery deliver;
    const auto lazy = KesMenuSubmenu::submenuWithTitle(
        "Lazy", nullptr, [&deliver](const KesMenuNode::ChildrenDelivery &d) { deliver = d; }, false);
    m_display->presentResolvedMenuNodes(resolve({lazy, action("Copy")}), anEvent());
    m_controller->press(m_controller->buttonTitled("Lazy"));
    ASSERT_TRUE(deliver);
    deliver({action("Arrived")});
    // Stops as soon as the push is recorded and gives up after five passes, so the test neither
    // depends on how many events the delivery takes nor hangs when it fails.
    for (int i = 0; i < 5 && !m_controller->callKinds().contains("push"); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_controller->titles(1), QStringList({"Arrived"}));
}

TEST_F(KesDisplayTest, ButtonsOutliveTheDisplayHarmlessly)
{
    int performed = 0;
    m_display->presentResolvedMenuNodes(
        resolve({submenu("Sub", {action("One")}), action("Copy", [&] { ++performed; })}), anEvent());
    B *sub = m_controller->buttonTitled("Sub");
    B *copy = m_controller->buttonTitled("Copy");
    // The display goes first while the controller keeps the buttons, so whatever their blocks hold
    // of the display must cope with its being gone.
    m_display.reset();
    const qsizetype before = m_controller->calls.size();
    sub->performPrimaryAction();
    sub->handleMouseDown();
    // Compared before Copy is pressed, so that only Sub's two handlers, which need the display to
    // open or close rows, are measured.
    EXPECT_EQ(m_controller->calls.size(), before);
    m_controller->press(copy);
    EXPECT_EQ(performed, 1) << "the action's own block does not need the display";
}

TEST_F(KesDisplayTest, SideOfTheBarFollowsTheDrag)
{
    // The side is 0 for above and 1 for below. The start and end points are those of the drag that
    // made the selection.
    struct Case {
        const char *name;
        bool under;
        bool respect;
        double startY, endY; // physical pixels, y down
        double ratio;
        bool synthetic;
        qint32 side;
    };
    // The distance counts in points, physical pixels divided by the ratio. From 100 to 125 is 25
    // points at ratio 1 and flips the side from 0 to 1; at ratio 2 it is 12.5 and does not.
    // PopupUnder turns the test round: an upward drag of 25 flips 1 to 0, while 20 is not enough.
    // Respecting the setting, or summoning the popup, rules the drag out.
    const QList<Case> cases{
        {"25 lower: below", false, false, 100, 125, 1, false, 1},
        {"15 lower: above", false, false, 100, 115, 1, false, 0},
        {"25 lower, respecting the setting: above", false, true, 100, 125, 1, false, 0},
        {"under, 25 higher: above", true, false, 125, 100, 1, false, 0},
        {"under, 20 higher: below", true, false, 120, 100, 1, false, 1},
        {"under, 25 higher, respecting: below", true, true, 125, 100, 1, false, 1},
        {"25 pixels at ratio 2 are 12.5 points: above", false, false, 100, 125, 2, false, 0},
        {"50 pixels at ratio 2: below", false, false, 100, 150, 2, false, 1},
        {"summoned: the setting alone", false, false, 100, 300, 1, true, 0},
        {"summoned under", true, false, 300, 100, 1, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set("PopupUnder", c.under);
        set("AlwaysRespectPositionSetting", c.respect);
        m_ratio = c.ratio;
        // Starts from an empty placement, so nothing of the previous case is left in the fields
        // not set below.
        m_placement = {};
        m_placement.synthetic = c.synthetic;
        // Both ends share x = 300: only the vertical movement is under test.
        m_placement.locationStart = QPointF(300, c.startY);
        m_placement.locationEnd = QPointF(300, c.endY);
        m_display->presentResolvedMenuNodes(resolve({action("Copy")}), anEvent());
        EXPECT_EQ(lastCall().side, c.side);
    }
}

TEST_F(KesDisplayTest, ASummonedPopupCanSitOnTheSelectionsEdge)
{
    m_placement.synthetic = true;
    m_placement.hasSelectionBounds = true;
    // The popup's y axis runs upwards, so the selection's top at physical 1000 is popup y 1000 and
    // its bottom at 1040 is popup y 960. The middle is at x = 200 + 100 / 2 = 250.
    m_placement.selectionBounds = QRectF(200, 1000, 100, 40); // physical, y down: popup y 960..1000
    struct Case {
        const char *name;
        bool anchorSetting;
        bool under;
        bool synthetic;
        QPointF location;
    };
    // PopupUnder chooses the edge, top without it and bottom with it. Selection bounds are present
    // in every case, so the last two show that they are passed over when the setting is off or the
    // popup was not summoned.
    const QList<Case> cases{
        {"top edge", true, false, true, {250, 1000}},
        {"bottom edge under", true, true, true, {250, 960}},
        {"setting off: the pointer", false, false, true, {400, 600}},
        {"a drag: the pointer", true, false, false, {400, 600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set("EnableSelectionBoundsAnchor", c.anchorSetting);
        set("PopupUnder", c.under);
        m_placement.synthetic = c.synthetic;
        m_display->presentResolvedMenuNodes(resolve({action("Copy")}), anEvent());
        EXPECT_EQ(lastCall().location, c.location);
    }
}

TEST_F(KesDisplayTest, KeyboardModeLastsForTheSummonedPopupOnly)
{
    // Set before presenting, because the mode is handed to the controller with the call that opens
    // the popup.
    m_display->setKeyboardMode(true);
    m_placement.synthetic = true;
    m_display->presentResolvedMenuNodes(resolve({action("Copy"), action("Paste")}), anEvent());
    EXPECT_TRUE(lastCall().keyboardMode);
    EXPECT_TRUE(m_display->keyboardMode());
    // Nobody calls setKeyboardMode(false) here: the display drops the mode by itself when a popup
    // that was not summoned follows.
    m_placement.synthetic = false;
    m_display->presentResolvedMenuNodes(resolve({action("Copy")}), anEvent());
    EXPECT_FALSE(lastCall().keyboardMode);
    EXPECT_FALSE(m_display->keyboardMode());
}

TEST_F(KesDisplayTest, PrimaryDisplayAndThePushedRowsSelection)
{
    const auto primary = action("Primary");
    // Affects only which button is drawn as the primary one. It does not select it, as the missing
    // active button below shows.
    primary->setWantsPrimaryDisplay(true);
    m_display->presentResolvedMenuNodes(resolve({action("Copy"), primary}), anEvent());
    EXPECT_TRUE(m_controller->buttonTitled("Primary")->primaryButton());
    EXPECT_FALSE(m_controller->buttonTitled("Copy")->primaryButton());
    EXPECT_FALSE(lastCall().active) << "a new popup selects nothing";

    // A pushed submenu selects its first button unless it opened on hover.
    m_display->presentResolvedMenuNodes(
        resolve({submenu("Sub", {action("One"), action("Two")}), action("Copy")}), anEvent());
    m_controller->press(m_controller->buttonTitled("Sub"));
    ASSERT_EQ(lastCall().kind, "push");
    EXPECT_EQ(lastCall().active, m_controller->buttonTitled("One"));
    // Closes the pushed row. While it is open a second press on Sub would be ignored and no new
    // push recorded.
    m_controller->buttonTitled("Copy")->handleMouseDown();
    // Makes the controller answer as it does when a row is opened without selecting in it, the
    // hover case.
    m_controller->withoutSelection = true;
    B *sub = m_controller->buttonTitled("Sub");
    m_controller->press(sub);
    ASSERT_EQ(lastCall().kind, "push");
    EXPECT_EQ(lastCall().active, sub) << "the hovered submenu button stays the active one";
}

TEST_F(KesDisplayTest, MoreShowsTheNextPageAndWrapsToTheFirst)
{
    set("PopupMaxWidth", 0);
    set("PopupWidthFactor", 1.0);
    m_visibleFrame = QRectF(0, 0, 300, 900);
    // At this frame width the three buttons do not fit beside each other, so the last place on the
    // page goes to More.
    m_display->presentResolvedMenuNodes(resolve({action("w100 a"), action("w100 b"), action("w100 c")}),
                                        anEvent());
    QStringList titles = m_controller->titles();
    // last() on an empty list is invalid, hence an assertion and not an expectation.
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last(), "More (Page 1 of 2)");
    B *more = m_controller->buttonTitled("More (Page 1 of 2)");
    EXPECT_EQ(more->role(), B::RoleMore);
    EXPECT_TRUE(more->pageIndicatorTitle().isEmpty());
    EXPECT_EQ(more->tip(), "More (Page 1 of 2)");

    // The frame given to the press runs from x = 240 to 270. The next page is anchored by its
    // right edge, where its own More button sits, so the pointer stays over More from page to
    // page.
    m_controller->press(more, QRectF(240, 500, 30, 28));
    EXPECT_EQ(lastCall().kind, "replace");
    const KesPopupWindowButtonRow::Ptr row = m_controller->onScreen[0];
    EXPECT_EQ(row->anchorKind(), KesPopupWindowButtonRow::AnchorRightEdge);
    EXPECT_EQ(row->sourceAnchor(), QRectF(240, 500, 30, 28)) << "the new More lines up with the pressed one";
    // Unlike the root row's first showing, which keeps an existing frame, a page change has to
    // move the row to line up its More button.
    EXPECT_FALSE(row->preservesExistingFrame());
    titles = m_controller->titles();
    EXPECT_EQ(titles.last(), "More (Page 2 of 2)");
    B *second = m_controller->buttonTitled("More (Page 2 of 2)");
    // The new More is active and primary, so pressing again goes on through the pages.
    EXPECT_EQ(lastCall().active, second);
    EXPECT_TRUE(second->primaryButton());

    // Page 2 is the last, so the next one is page 1 again, starting from the first action and not
    // from where page 2 left off.
    m_controller->press(second, QRectF(140, 500, 30, 28));
    EXPECT_EQ(m_controller->titles().last(), "More (Page 1 of 2)");
    EXPECT_EQ(m_controller->titles().first(), "w100 a");
}

TEST_F(KesDisplayTest, ATransientPopupTakesThePressedButtonsPlace)
{
    const KesEventPtr event = anEvent();
    m_display->presentResolvedMenuNodes(resolve({action("Copy")}), event);
    m_controller->lastClicked = QRectF(100, 500, 60, 28);
    m_display->presentTransientNodes({action("Result")});
    // mid(2) skips the cancelSlowly and doPopup of the first presentation. The transient nodes go
    // through the same two calls as a new popup.
    EXPECT_EQ(m_controller->callKinds().mid(2), QStringList({"cancelSlowly", "doPopup"}));
    EXPECT_EQ(lastCall().location, KesDisplay::popupLocationForButtonFrame(QRectF(100, 500, 60, 28), 0));
    // The pressed button's middle is at 500 + 28 / 2 = 514. On the upward axis the location lies
    // half a bar height plus the pointer distance below that, so that a bar placed above its
    // location comes to rest over the button.
    EXPECT_DOUBLE_EQ(lastCall().location.y(),
                     514 - (KesPopupConfig::barHeight() / 2 + KesPopupConfig::pointerDistance()));
    EXPECT_EQ(m_controller->titles(), QStringList({"Result"}));
    // Transient nodes arrive without an event of their own; the event of the menu they came from
    // stays the current one.
    EXPECT_EQ(m_display->currentEvent(), event);
    EXPECT_EQ(m_display->rootResolvedMenuNodes().size(), 1);

    // With no button pressed yet (a script run from the summon path) it appears at the last anchor.
    m_controller->lastClicked = QRectF();
    m_display->presentTransientNodes({action("Again")});
    EXPECT_EQ(lastCall().location, m_pointer);
}

TEST_F(KesDisplayTest, AskingTheControllerAboutThePointerAndThePressedButton)
{
    m_controller->mouseActive = true;
    m_controller->lastClicked = QRectF(1, 2, 3, 4);
    EXPECT_TRUE(m_display->mouseIn());
    EXPECT_EQ(m_display->lastClickedButtonFrame(), QRectF(1, 2, 3, 4));
    // A display may be made without a controller. Its questions then have neutral answers, false
    // and an empty rectangle.
    const auto without = std::make_shared<KesDisplay>(nullptr);
    EXPECT_FALSE(without->mouseIn());
    EXPECT_EQ(without->lastClickedButtonFrame(), QRectF());
    // Nothing is left to compare here: the two calls must simply return without touching the
    // absent controller.
    without->presentResolvedMenuNodes(resolve({action("Copy")}), anEvent());
    without->cancelPopupSlowly();
}

} // namespace
