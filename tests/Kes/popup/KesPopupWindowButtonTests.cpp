// The popup button's behaviour: the click rules it applies before handing a click to its delegate (told
// through a recording delegate), active selection, hover repair, accessibility, and when its state
// images are rebuilt.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/XVPopupWindowButtonDelegate.h"

#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWindow>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>

namespace {

using popuptest::PopupLookTest;

// Records what the button tells it, in order; the active button is whatever it was told last.
class RecordingDelegate : public XVPopupWindowButtonDelegate {
public:
    // One list for all callbacks, so a test checks their relative order. Blocks go to a separate
    // list, so the order between a delegate call and a block is not checked.
    QStringList calls;
    // Not owned. Tests also assign it directly to change the active button without adding a
    // setActive entry to calls.
    KesPopupWindowButton *active = nullptr;

    void mouseEnteredButton(KesPopupWindowButton *) override { calls << QStringLiteral("entered"); }
    void mouseMovedInButton(KesPopupWindowButton *) override { calls << QStringLiteral("moved"); }
    void mouseExitedButton(KesPopupWindowButton *) override { calls << QStringLiteral("exited"); }
    void popupButtonDidReceiveMouseDown(KesPopupWindowButton *) override { calls << QStringLiteral("down"); }
    void popupButtonDidRequestSecondaryAction(KesPopupWindowButton *) override
    {
        calls << QStringLiteral("secondaryRequest");
    }
    // Only the performed flag is kept, folded into the entry's text; the event itself is not
    // looked at.
    void popupButton(KesPopupWindowButton *, QMouseEvent *, bool performed) override
    {
        calls << (performed ? QStringLiteral("track(performed)") : QStringLiteral("track"));
    }
    KesPopupWindowButton *activeButton() const override { return active; }
    // Clearing gets an entry of its own, so a test can tell deactivation from one button replacing
    // another.
    void setActiveButton(KesPopupWindowButton *button) override
    {
        calls << (button ? QStringLiteral("setActive") : QStringLiteral("setActive(nil)"));
        active = button;
    }
};

class KesPopupWindowButtonTest : public PopupLookTest {
protected:
    // Shared by every button a test makes, as active selection is a matter between buttons. As a
    // fixture member it outlives buttons local to the test body.
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    QStringList m_blocks;

    // A button wired as the display wires one: every block records its name.
    std::unique_ptr<KesPopupWindowButton> makeButton()
    {
        // The size matters to press(), whose point (10, 10) must fall inside 60 x 28. No secondary
        // block is set here; its absence is itself one of the conditions under test.
        auto button = std::make_unique<KesPopupWindowButton>(QRect(0, 0, 60, 28));
        button->setPopupButtonDelegate(m_delegate);
        button->setTargetBlock([this] { m_blocks << QStringLiteral("primary"); });
        button->setMouseDownBlock(
            [this](KesPopupWindowButton *) { m_blocks << QStringLiteral("mouseDown"); });
        button->setSubmenuToggleCloseBlock(
            [this](KesPopupWindowButton *) { m_blocks << QStringLiteral("toggleClose"); });
        return button;
    }

    // Sends a press alone, with no release, so whatever is recorded afterwards comes from the
    // mouse-down. sendEvent() delivers before it returns, and callers can check results at once.
    static void press(QWidget *widget, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF local(10, 10);
        // The button is passed twice: as the one that caused the event and as the set held down
        // after it.
        QMouseEvent event(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), button, button,
                          modifiers);
        QCoreApplication::sendEvent(widget, &event);
    }
};

// One row of the click table. The rows are filled by position, so reordering the fields changes
// their meaning, and swapped bools would still compile.
struct ClickCase {
    const char *name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    // Whether a secondary block is installed. That block records "secondary", which no row
    // expects: the button hands the secondary click to the delegate and does not run the block
    // itself.
    bool secondaryAction;
    bool primaryEnabled;
    bool activatesOnMouseDown;
    bool contextSubmenuOpen;
    // The full expected list in order; one extra call fails the row just as a missing one does.
    QStringList delegateCalls;
    QStringList blocks;
};

// A press first reports "down" and runs the mouse-down block, whatever follows. An open context
// submenu then ends a secondary click with the toggle block; otherwise the delegate gets the
// secondary request, and the click itself only if a secondary block exists. A primary click goes
// on only when the primary action is enabled.
TEST_F(KesPopupWindowButtonTest, ClickRules)
{
    const QStringList none;
    // Example: with activation on mouse-down, a left press gives "down", then "setActive", runs
    // the primary block, and ends in "track(performed)", which tells the delegate not to run it
    // again. The middle-click row has its primary action disabled and still gets through, so that
    // flag does not hold back secondary clicks.
    const ClickCase cases[] = {
        {"left click hands the click over",
         Qt::LeftButton,
         Qt::NoModifier,
         false,
         true,
         false,
         false,
         {"down", "track"},
         {"mouseDown"}},
        {"left click on a disabled primary action stops after the mouse-down handling",
         Qt::LeftButton,
         Qt::NoModifier,
         false,
         false,
         false,
         false,
         {"down"},
         {"mouseDown"}},
        {"activating on mouse-down runs the primary action and says so",
         Qt::LeftButton,
         Qt::NoModifier,
         false,
         true,
         true,
         false,
         {"down", "setActive", "track(performed)"},
         {"mouseDown", "primary"}},
        {"control-click without a secondary action only asks",
         Qt::LeftButton,
         Qt::MetaModifier,
         false,
         true,
         false,
         false,
         {"down", "secondaryRequest"},
         {"mouseDown"}},
        {"control-click with a secondary action hands it over",
         Qt::LeftButton,
         Qt::MetaModifier,
         true,
         true,
         false,
         false,
         {"down", "secondaryRequest", "track(performed)"},
         {"mouseDown"}},
        {"control-click on an open context submenu toggles it closed",
         Qt::LeftButton,
         Qt::MetaModifier,
         true,
         true,
         false,
         true,
         {"down"},
         {"mouseDown", "toggleClose"}},
        {"right click with a secondary action",
         Qt::RightButton,
         Qt::NoModifier,
         true,
         true,
         false,
         false,
         {"down", "secondaryRequest", "track(performed)"},
         {"mouseDown"}},
        {"right click without one",
         Qt::RightButton,
         Qt::NoModifier,
         false,
         true,
         false,
         false,
         {"down", "secondaryRequest"},
         {"mouseDown"}},
        {"right click on an open context submenu",
         Qt::RightButton,
         Qt::NoModifier,
         true,
         true,
         false,
         true,
         {"down"},
         {"mouseDown", "toggleClose"}},
        {"middle click is a secondary click",
         Qt::MiddleButton,
         Qt::NoModifier,
         true,
         false,
         false,
         false,
         {"down", "secondaryRequest", "track(performed)"},
         {"mouseDown"}},
    };
    for (const ClickCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is built once for all rows, so the records of the previous row have to go
        // first.
        m_delegate->calls.clear();
        // The mouse-down activation row leaves its own button here, and that button is destroyed
        // at the end of its pass through the loop.
        m_delegate->active = nullptr;
        m_blocks.clear();
        // A new button for each row keeps flags, blocks and submenu state from leaking into the
        // next one.
        const auto button = makeButton();
        if (c.secondaryAction)
            button->setSecondaryTargetBlock([this] { m_blocks << QStringLiteral("secondary"); });
        button->setPrimaryActionEnabled(c.primaryEnabled);
        button->setActivatesPrimaryActionOnMouseDown(c.activatesOnMouseDown);
        // The reveal kind and the open state are set together: the toggle rows are about a submenu
        // that is both a context submenu and open.
        if (c.contextSubmenuOpen) {
            button->setSubmenuRevealKind(KesPopupWindowButton::RevealContextSubmenu);
            button->setSubmenuOpen(true);
        }
        press(button.get(), c.button, c.modifiers);
        EXPECT_EQ(m_delegate->calls, c.delegateCalls);
        EXPECT_EQ(m_blocks, c.blocks);
    }
}

// Separates the two ways in: a mouse click goes through the delegate, while click() runs the
// target block directly.
TEST_F(KesPopupWindowButtonTest, ReleaseDoesNothingAndTheControlActionRunsThePrimaryBlock)
{
    const auto button = makeButton();
    press(button.get(), Qt::LeftButton);
    // The held buttons are NoButton because Qt reports the state after the event, when the left
    // button is already up.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button.get(), &release);
    // An ordinary Qt push button would fire its action on this release; here the list must still
    // hold the press's entry alone.
    EXPECT_EQ(m_blocks, QStringList{"mouseDown"}) << "the delegate decides what a click runs";
    button->click(); // an accessibility press or any other activation of the control
    // click() adds "primary" with no second "mouseDown", so it does not pass through the press
    // handling.
    EXPECT_EQ(m_blocks, (QStringList{"mouseDown", "primary"}));
}

// The button keeps to the delegate's answer about who is active, and must not disturb another
// button's selection.
TEST_F(KesPopupWindowButtonTest, ActiveSelectionBelongsToTheDelegate)
{
    const auto button = makeButton();
    const auto other = makeButton();
    button->setAcceptsActiveSelection(false);
    button->setActive(true);
    // The refusal comes before the delegate is asked, so nothing at all is recorded.
    EXPECT_TRUE(m_delegate->calls.isEmpty()) << "a button that does not accept active selection";
    EXPECT_FALSE(button->isActive());

    // Assigned directly, so that calls stays empty and the next check can show that the button
    // made no request.
    m_delegate->active = other.get();
    // Clearing without first checking who is active would take the selection away from the other
    // button.
    button->setActive(false);
    EXPECT_EQ(m_delegate->active, other.get()) << "deactivating a button that is not active";
    EXPECT_TRUE(m_delegate->calls.isEmpty());

    other->setActive(true);
    EXPECT_TRUE(other->isActive());
    EXPECT_TRUE(other->drawsHighlight());
    // Highlighting needs more than being active: the enabled state is weighed too.
    other->setEnabled(false);
    EXPECT_FALSE(other->drawsHighlight()) << "a disabled button is never highlighted";
    other->setEnabled(true);
    // The button has to give up the selection through the delegate, or the delegate would go on
    // naming a button that refuses it.
    other->setAcceptsActiveSelection(false);
    EXPECT_EQ(m_delegate->active, nullptr) << "refusing active selection while active deactivates";
}

TEST_F(KesPopupWindowButtonTest, TitlesTipsAndAccessibility)
{
    const auto button = makeButton();
    button->setTitle(QStringLiteral("Copy"));
    button->setTitle(QString());
    // This is the check that tells the two apart: a null QString also compares equal to "", so the
    // next line alone would accept one.
    EXPECT_FALSE(button->title().isNull());
    EXPECT_EQ(button->title(), "");

    // Queried once and kept while the button changes. The later checks therefore also show that
    // the interface reads the current state. Qt owns it, so the test does not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button.get());
    ASSERT_NE(accessible, nullptr);
    button->setTitle(QStringLiteral("Search"));
    EXPECT_EQ(accessible->text(QAccessible::Name), "Search");
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_TRUE(accessible->text(QAccessible::Help).isEmpty());
    button->setShowsSubmenuIndicator(true);
    EXPECT_EQ(accessible->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(accessible->text(QAccessible::Help), "Opens submenu");

    // An icon-only button shows its title as a tip; one with a layout name shows that, with the action's
    // own title when it differs and is not drawn.
    button->setIcon(KesIcon::icon(QStringLiteral("symbol:star")));
    EXPECT_EQ(button->tip(), "Search");
    button->setLayoutName(QStringLiteral("Web"));
    button->setActionTitle(QStringLiteral("Search the web"));
    // The icon hides the title and "Search the web" differs from "Web", so both parts appear,
    // joined by a colon.
    EXPECT_EQ(button->tip(), "Web: Search the web");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Web: Search the web");
    // The title, layout name and action title are all still set; the style alone suppresses the
    // tip.
    button->setMenuItemStyle(true);
    EXPECT_TRUE(button->tip().isNull()) << "menu items have no tip";

    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Without a secondary block, press is the one action offered.
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    button->setSecondaryTargetBlock([this] { m_blocks << QStringLiteral("secondary"); });
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Accessibility actions run the blocks directly: no "mouseDown" entry appears between them.
    EXPECT_EQ(m_blocks, (QStringList{"secondary", "primary"}));
    button->setPrimaryActionEnabled(false);
    // The widget itself was not disabled; the accessible state follows the primary action.
    EXPECT_TRUE(accessible->state().disabled);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m_blocks.size(), 2) << "no press without a primary action";
}

// A button whose action needs the user's attention first (an extension waiting for confirmation) looks
// like a disabled one and says why in its tip, but its press still runs, to ask.
TEST_F(KesPopupWindowButtonTest, AButtonNeedingAttentionLooksDisabledYetItsPressRuns)
{
    // Same size and same title for all three, so any difference between their images comes from
    // the state under test.
    const auto ordinary = makeButton();
    const auto disabled = makeButton();
    const auto marked = makeButton();
    for (KesPopupWindowButton *button : {ordinary.get(), disabled.get(), marked.get()})
        button->setTitle(QStringLiteral("Planted"));
    disabled->setPrimaryActionEnabled(false);
    marked->setAttentionTip(QStringLiteral("Needs confirmation"));
    const QImage markedImage = marked->newStateImage(false, false, 1);
    // QImage compares pixels, so this demands the very same dimming as a disabled primary action,
    // not just a similar one.
    EXPECT_EQ(markedImage, disabled->newStateImage(false, false, 1)) << "drawn dimmed";
    EXPECT_NE(markedImage, ordinary->newStateImage(false, false, 1));
    // A drawn title normally needs no tip. The attention text brings one up, with the title as its
    // first line.
    EXPECT_EQ(marked->tip(), "Planted\nNeeds confirmation");
    marked->setLayoutName(QStringLiteral("My Planted"));
    EXPECT_EQ(marked->tip(), "My Planted\nNeeds confirmation");

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(marked.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->state().disabled) << "it can be pressed";
    EXPECT_EQ(accessible->text(QAccessible::Description), "My Planted\nNeeds confirmation");
    press(marked.get(), Qt::LeftButton);
    marked->click();
    // "mouseDown" comes from the press and "primary" from click(), so the mark blocks neither
    // route.
    EXPECT_EQ(m_blocks, (QStringList{"mouseDown", "primary"}));

    marked->setAttentionTip(QString());
    EXPECT_EQ(marked->tip(), "My Planted");
    // A null tip lifts the dimming. The layout name is still set on this button and not on the
    // ordinary one, so equal images also show that it is not drawn.
    EXPECT_EQ(marked->newStateImage(false, false, 1), ordinary->newStateImage(false, false, 1));
}

// Checks the static rule functions without a widget. A tip supplies what the button does not draw,
// so the result depends on icon, mode and names together.
TEST_F(KesPopupWindowButtonTest, TipRules)
{
    const KesIcon::Ptr star = KesIcon::icon(QStringLiteral("symbol:star"));
    const KesIcon::Ptr none = KesIcon::noIcon();
    using B = KesPopupWindowButton;
    // Without an icon the title is drawn even in icon mode, so a tip would only repeat it.
    EXPECT_TRUE(B::resolvedTipForTitle(QStringLiteral("Copy"), none, B::ModeIcon).isNull()) << "title drawn";
    EXPECT_EQ(B::resolvedTipForTitle(QStringLiteral("Copy"), star, B::ModeIcon), "Copy");
    EXPECT_TRUE(B::resolvedTipForTitle(QStringLiteral("Copy"), star, B::ModeIconAndText).isNull());
    EXPECT_EQ(B::resolvedTipForTitle(QStringLiteral("Copy"), star, B::ModeIconAndText, QStringLiteral("Mine"),
                                     QStringLiteral("Copy")),
              "Mine")
        << "the title is drawn: the layout name alone";
    // Layout name and action title are equal, so the result is "Copy" and not "Copy: Copy".
    EXPECT_EQ(B::resolvedTipForTitle(QStringLiteral("Copy"), star, B::ModeIcon, QStringLiteral("Copy"),
                                     QStringLiteral("Copy")),
              "Copy");
    EXPECT_EQ(
        B::resolvedTipForTitle(QStringLiteral("Mine"), star, B::ModeIcon, QStringLiteral("Mine"), QString()),
        "Mine");
    // A null action title does not count as distinct, which keeps a tip from ending in an empty
    // part after the colon.
    EXPECT_FALSE(B::actionTitleIsDistinctFromLayoutName(QString(), QStringLiteral("a")));
    EXPECT_TRUE(B::actionTitleIsDistinctFromLayoutName(QStringLiteral("b"), QStringLiteral("a")));
}

TEST_F(KesPopupWindowButtonTest, HoverRepairAndTrackingLoss)
{
    // With tracking lost, the window system's own enter and leave events (moving the pointer sends them)
    // leave the button alone: only the repair changes its hover state.
    m_defaults->setObject(true, QStringLiteral("SimulateTrackingLoss"));
    QWidget window;
    window.resize(200, 100);
    // Covers x 20 to 80 and y 20 to 48 in the window. The point (150, 80) used below lies outside
    // it, and the button's own (5, 5) is the window's (25, 25).
    auto *button = new KesPopupWindowButton(QRect(20, 20, 60, 28), &window);
    button->setPopupButtonDelegate(m_delegate);
    window.show();
    // Global positions are of use only once the window is really on screen, so wait for its
    // exposure before mapping any point.
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    const QPointF outside = window.mapToGlobal(QPointF(150, 80));
    const QPointF inside = button->mapToGlobal(QPointF(5, 5));
    QCursor::setPos(outside.toPoint());
    // The repair checks the claimed state against the pointer's position and drops a claim that
    // does not fit, here and in the opposite case below.
    button->refreshMouseInsideForEntered(true, outside);
    EXPECT_TRUE(m_delegate->calls.isEmpty()) << "entered while the pointer is outside";
    QCursor::setPos(inside.toPoint());
    button->refreshMouseInsideForEntered(false, inside);
    EXPECT_TRUE(m_delegate->calls.isEmpty()) << "exited while the pointer is inside";
    button->refreshMouseInsideForEntered(true, inside);
    EXPECT_EQ(m_delegate->calls, QStringList{"entered"});
    EXPECT_TRUE(button->mouseInside());
    // Repeating a true claim must not report a second "entered"; the delegate hears of changes
    // only.
    button->refreshMouseInsideForEntered(true, inside);
    EXPECT_EQ(m_delegate->calls.size(), 1) << "already inside";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_TRUE(button->mouseInside()) << "tracking events are lost";
    m_defaults->setObject(false, QStringLiteral("SimulateTrackingLoss"));
    // The same event as before now takes effect, so the setting alone made the difference.
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->mouseInside());
    EXPECT_EQ(m_delegate->calls.last(), "exited");

    // Hover and active selection are both set up, so that removal has both to clean up.
    m_delegate->active = button;
    button->setMouseInside(true);
    button->removeFromSuperview();
    EXPECT_FALSE(button->mouseInside());
    EXPECT_EQ(m_delegate->active, nullptr);
    EXPECT_EQ(button->parentWidget(), nullptr);
    // With its parent gone, the window no longer deletes the button, so the test has to.
    delete button;
}

TEST_F(KesPopupWindowButtonTest, AMenuItemScrolledHalfOutCountsOnlyItsVisibleHalf)
{
    m_defaults->setObject(true, QStringLiteral("SimulateTrackingLoss")); // the repair alone, as above
    QWidget window;
    window.resize(200, 100);
    auto *viewport = new QWidget(&window);
    viewport->setGeometry(0, 0, 200, 40);
    // Spans y 26 to 54 in a viewport 40 high, so 40 - 26 = 14 of its 28 points show.
    auto *item = new KesPopupWindowButton(QRect(0, 26, 160, 28), viewport);
    item->setMenuItemStyle(true);
    item->setPopupButtonDelegate(m_delegate);
    window.show();
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    EXPECT_EQ(item->visibleBounds(), QRectF(0, 0, 160, 14));
    // y = 20 is within the item's 28 points but below the visible 14, so the claim is refused; y =
    // 6 is accepted.
    item->refreshMouseInsideForEntered(true, item->mapToGlobal(QPointF(50, 20)));
    EXPECT_FALSE(item->mouseInside()) << "over the hidden half";
    item->refreshMouseInsideForEntered(true, item->mapToGlobal(QPointF(50, 6)));
    EXPECT_TRUE(item->mouseInside());
    item->setMenuItemStyle(false);
    // The viewport still clips the button; only the style decides whether that counts.
    EXPECT_EQ(item->visibleBounds(), QRectF(0, 0, 160, 28)) << "a bar button counts its bounds";
}

// Setters mark the images stale and updateStateLayers() rebuilds them, so the build count shows
// which changes reach the drawing.
TEST_F(KesPopupWindowButtonTest, StateImagesAreRebuiltOnlyWhenSomethingDrawnChanged)
{
    KesPopupWindowBackgroundView background(QRect(0, 0, 120, 28));
    auto *button = new KesPopupWindowButton(QRect(0, 0, 60, 28), background.contentContainerView());
    background.show(); // a hidden widget hears of its moves only when shown
    button->setPopupButtonDelegate(m_delegate);
    button->setTitle(QStringLiteral("Copy"));
    button->setLeftmost(true);
    button->updateStateLayers(1);
    // Several setters came before, yet there is one build. It counts the whole set of state
    // images, not each image.
    EXPECT_EQ(button->stateImageBuildCount(), 1);
    EXPECT_EQ(button->stateLayerImage(KesPopupWindowButton::StateLayer::Normal).size(), QSize(60, 28));
    EXPECT_EQ(button->visibleStateLayer(), KesPopupWindowButton::StateLayer::Normal);

    // Highlighting and opening a submenu only choose another image.
    m_delegate->active = button;
    // The active button was changed behind the button's back, so it has to be told to look again.
    button->setNeedsDisplayForHighlight();
    EXPECT_EQ(button->visibleStateLayer(), KesPopupWindowButton::StateLayer::Highlight);
    m_delegate->active = nullptr;
    button->setSubmenuOpen(true);
    EXPECT_EQ(button->visibleStateLayer(), KesPopupWindowButton::StateLayer::SubmenuOpen);
    button->setGeometry(QRect(0, 0, 60, 28)); // unchanged
    button->setMenuItemTrailingInset(0);      // unchanged
    button->setEnabled(true);                 // unchanged
    button->updateStateLayers(1);
    EXPECT_EQ(button->stateImageBuildCount(), 1);

    // Another screen's scale, a drawn property, a new frame, the configuration.
    button->updateStateLayers(2);
    EXPECT_EQ(button->stateImageBuildCount(), 2);
    // Sizes are in device pixels: 60 x 28 at scale 2 gives 120 x 56.
    EXPECT_EQ(button->stateLayerImage(KesPopupWindowButton::StateLayer::Normal).size(), QSize(120, 56));
    EXPECT_EQ(button->cachedStateLayerScale(), 2);
    // Each change is followed by its own update; several changes before one update would merge
    // into a single build and hide one that had no effect.
    button->setItemColor(Qt::red);
    button->updateStateLayers(2);
    // A move leaves the size alone but still counts, as the images are clipped to the backdrop's
    // outline and so depend on where the button sits.
    button->move(10, 0);
    button->updateStateLayers(2);
    button->setEnabled(false);
    button->updateStateLayers(2);
    KesPopupConfig config;
    config.notifyConfigDidChange();
    button->updateStateLayers(2);
    // From 2: the colour makes 3, the move 4, disabling 5 and the configuration notice 6.
    EXPECT_EQ(button->stateImageBuildCount(), 6);

    // Outside any backdrop there is no outline to clip to: no images, the button draws directly.
    KesPopupWindowButton loose(QRect(0, 0, 60, 28));
    loose.updateStateLayers(1);
    EXPECT_EQ(loose.stateImageBuildCount(), 0);
    EXPECT_FALSE(loose.grab().isNull());
}

// Here nothing calls updateStateLayers(): painting itself has to notice the target's scale.
TEST_F(KesPopupWindowButtonTest, PaintingForAnotherScaleRebuildsTheImagesAtThatScale)
{
    KesPopupWindowBackgroundView background(QRect(0, 0, 60, 28));
    auto *button = new KesPopupWindowButton(QRect(0, 0, 60, 28), background.contentContainerView());
    button->setIcon(KesIcon::icon(QStringLiteral("symbol:star")));
    // The return to 1.0 matters: images are kept for one scale at a time, so the third pass builds
    // again and the total is 3, not 2.
    for (const double scale : {1.0, 2.0, 1.0}) {
        QImage target(QSize(60, 28) * scale, QImage::Format_ARGB32_Premultiplied);
        // Keeps the target at 60 x 28 in logical units while its pixel count grows with the scale;
        // the button reads its scale from this ratio.
        target.setDevicePixelRatio(scale);
        target.fill(Qt::transparent);
        button->render(&target);
        EXPECT_EQ(button->cachedStateLayerScale(), scale);
        EXPECT_EQ(button->stateLayerImage(KesPopupWindowButton::StateLayer::Normal).devicePixelRatio(),
                  scale);
    }
    EXPECT_EQ(button->stateImageBuildCount(), 3);
}

} // namespace
