/*
 * Lets the display run without a real popup: it sends its requests to a controller that records
 * each one, keeps the rows as a model of the screen and can mirror them to a window. DisplayTest
 * builds a fresh display and controller for every test and feeds the display through an
 * environment that reads the fixture's fields at call time, so a test may change screen, pointer
 * or ratio after setup. A test usually resolves a menu from the small builders, presents it,
 * presses buttons through the controller, and then checks the recorded calls or the rows on
 * screen.
 */
#pragma once

// The display's tests: a popup controller that records what the display asks of it and keeps the rows it
// would show (optionally handing them to a real popup window, for pictures), a display over screens and a
// pointer of the test's choosing, and small builders of resolved menus.

#include "PopupRowsFixture.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/popup/KesDisplay.h"
#include "Kes/popup/KesPopupWindow.h"
#include "Kes/popup/KesPopupWindowButton.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <vector>

namespace displaytest {

using B = KesPopupWindowButton;

// Stands in for the popup: doPopup opens it, and replace, push and pop then work until a cancel.
// It owns the buttons it makes, so buttons in recorded rows are valid only as long as it lives.
class RecordingPopupController : public KesPopupControlling {
public:
    // One request as the display made it. It is recorded before any refusal, so a refused request
    // appears in the list too. The active button is a QPointer and reads null once that button is
    // deleted.
    struct Call {
        QString kind; // "doPopup", "replace", "push", "pop", "cancelSlowly", "cancelQuickly"
        ButtonRows rows;
        QPointF location;
        qint32 side = 0;
        KesPopupWindow::HorizontalAnchor anchor;
        bool keyboardMode = false;
        QPointer<B> active;
    };

    std::shared_ptr<XVPopupWindowButtonDelegate> buttonDelegate =
        std::make_shared<popuptest::StillButtonDelegate>();
    QList<Call> calls;
    /// What is on screen, bottom row first.
    ButtonRows onScreen;
    // Starts true, so replace, push and pop are refused until the first doPopup.
    bool cancelled = true;
    /// Every replace, push and pop is refused (as once the popup is cancelled).
    bool refuseChanges = false;
    bool withoutSelection = false;
    bool mouseActive = false;
    QRectF lastClicked;
    /// A real window the rows go to, for screenshots.
    KesPopupWindow *window = nullptr;
    // Buttons are created without a parent and deleted in the destructor. A button that something
    // else deleted first has a null QPointer here, so it is not deleted twice.
    std::vector<QPointer<B>> made;

    ~RecordingPopupController() override
    {
        for (const QPointer<B> &button : made)
            delete button.data();
    }

    void doPopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                               bool keyboardMode, B *activeButton) override
    {
        calls.append(
            {QStringLiteral("doPopup"), rows, location, preferredSide, {}, keyboardMode, activeButton});
        // The rows are linked to their source buttons before the window, if there is one, lays
        // them out and shows them.
        setOnScreen(rows);
        cancelled = false;
        if (window) {
            window->resetRowStackLayout();
            window->preparePopupWithButtonRows(rows, location, preferredSide);
            window->showPopup();
        }
    }
    bool replacePopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                                    KesPopupWindow::HorizontalAnchor anchor, B *activeButton) override
    {
        calls.append({QStringLiteral("replace"), rows, location, preferredSide, anchor, false, activeButton});
        // A refusal returns false and leaves the rows on screen and their links as they were.
        if (refuseChanges || cancelled)
            return false;
        setOnScreen(rows);
        if (window)
            window->preparePopupWithButtonRows(rows, location, preferredSide, anchor);
        return true;
    }
    bool pushPopupButtonRow(const KesPopupWindowButtonRow::Ptr &row, QPointF location, qint32 preferredSide,
                            B *activeButton) override
    {
        calls.append({QStringLiteral("push"), {row}, location, preferredSide, {}, false, activeButton});
        if (refuseChanges || cancelled)
            return false;
        // The whole stack goes through setOnScreen again, which links the new row to its source
        // button and renews the links of the rows below.
        setOnScreen(onScreen + ButtonRows{row});
        if (window)
            window->appendPopupButtonRow(row, location, preferredSide);
        return true;
    }
    bool popLastPopupButtonRowWithLocation(QPointF location, qint32 preferredSide, B *activeButton) override
    {
        calls.append({QStringLiteral("pop"), {}, location, preferredSide, {}, false, activeButton});
        // The bottom row cannot be popped: two rows become one, but with a single row the call
        // returns false.
        if (refuseChanges || cancelled || onScreen.size() < 2)
            return false;
        setOnScreen(onScreen.mid(0, onScreen.size() - 1));
        if (window)
            window->removeLastPopupButtonRow(location, preferredSide);
        return true;
    }
    void cancelPopupSlowly() override
    {
        // Cancelling changes only the flag. The rows stay in onScreen, so a test can still read
        // titles or find buttons afterwards.
        calls.append(named(QStringLiteral("cancelSlowly")));
        cancelled = true;
    }
    void cancelPopupQuickly() override
    {
        calls.append(named(QStringLiteral("cancelQuickly")));
        cancelled = true;
    }
    B *newButtonWithTitle(const QString &title, const KesIcon::Ptr &icon, bool cancels,
                          std::function<void()> targetBlock) override
    {
        auto *button = new B;
        button->setTitle(title);
        button->setIcon(icon);
        button->setPopupButtonDelegate(buttonDelegate);
        button->setProperty("cancels", cancels);
        // A cancelling button closes the popup before its block runs, so the block already finds
        // cancelled set, and "cancelQuickly" is recorded ahead of anything the block asks for.
        button->setTargetBlock([this, cancels, block = std::move(targetBlock)] {
            if (cancels)
                cancelPopupQuickly();
            if (block)
                block();
        });
        made.emplace_back(button);
        return button;
    }
    QRectF lastClickedButtonFrame() const override { return lastClicked; }
    bool opensMenuWithoutInitialSelection() const override { return withoutSelection; }
    bool isMouseActiveInPopup() const override { return mouseActive; }

    static Call named(const QString &kind)
    {
        Call call;
        call.kind = kind;
        return call;
    }
    /// Links rows opened from a button to it, as the controller does.
    void setOnScreen(const ButtonRows &rows)
    {
        // All old links are cleared before any new one is set. A row that stays on screen is in
        // both lists, so clearing after linking would undo its fresh links.
        for (const KesPopupWindowButtonRow::Ptr &row : onScreen) {
            if (B *source = row->sourceButton()) {
                source->setSubmenuOpen(false);
                source->setChildButton(nullptr);
                for (B *button : row->buttons())
                    button->setParentButton(nullptr);
            }
        }
        onScreen = rows;
        for (const KesPopupWindowButtonRow::Ptr &row : onScreen) {
            if (B *source = row->sourceButton()) {
                source->setSubmenuOpen(true);
                // The source button points to one button of its row, the first that can take the
                // selection, while every button of the row points back to the source.
                source->setChildButton(KesDisplay::firstActiveSelectionButtonInButtons(row->buttons()));
                for (B *button : row->buttons())
                    button->setParentButton(source);
            }
        }
    }

    // For the tests ----------------------------------------------------------------------------------------

    QStringList callKinds() const
    {
        QStringList kinds;
        for (const Call &call : calls)
            kinds << call.kind;
        return kinds;
    }
    /// The titles of a row on screen.
    QStringList titles(qsizetype row = 0) const
    {
        QStringList titles;
        // An index past the last row gives an empty list, so a comparison fails instead of the
        // test crashing.
        if (row < onScreen.size())
            for (B *button : onScreen[row]->buttons())
                titles << button->title();
        return titles;
    }
    B *buttonTitled(const QString &title) const
    {
        // The search starts at the bottom row, so when a title occurs twice the lower row's button
        // is found. No match gives null, which press reports as a failure.
        for (const KesPopupWindowButtonRow::Ptr &row : onScreen)
            for (B *button : row->buttons())
                if (button->title() == title)
                    return button;
        return nullptr;
    }
    /// Presses like the window would: the button's frame becomes the last clicked one first.
    void press(B *button, const QRectF &frame = QRectF(100, 500, 60, 28))
    {
        ASSERT_TRUE(button);
        // The frame is set before the action because the action may open a submenu and ask for
        // lastClickedButtonFrame. With a real window the button's true frame is used and the frame
        // argument is ignored.
        lastClicked = window ? screenFrameOf(button) : frame;
        button->handleMouseDown();
        button->performPrimaryAction();
    }
    QRectF screenFrameOf(B *button) const
    {
        // Needs a window. Widget coordinates grow downwards and popup coordinates upwards, so the
        // button's lower edge is counted from the popup's top. With a popup at y 100 and 200 high,
        // a button 28 high at local y 10 gets y 100 + 200 - 10 - 28 = 262.
        const QRectF popup = window->popupFrame();
        const QPoint local = button->mapTo(window, QPoint(0, 0));
        return QRectF(popup.x() + local.x(), popup.y() + popup.height() - local.y() - button->height(),
                      button->width(), button->height());
    }
};

/// A display whose buttons measure as their titles say ("w80" is 80 points wide), so that paging can be
/// checked with round numbers.
class MeasuredDisplay : public KesDisplay {
public:
    using KesDisplay::KesDisplay;
    double moreWidth = 0; // 0: the real measurement
    double buttonWidthForNode(const KesResolvedMenuNodePtr &node) const override
    {
        // The width must be a word of its own: "Save w80" gives 80, while "w80x" and "row80" do
        // not match and are measured for real.
        static const QRegularExpression width(QStringLiteral("\\bw(\\d+)\\b"));
        const QRegularExpressionMatch match = width.match(node->displayTitle());
        return match.hasMatch() ? match.captured(1).toDouble() : KesDisplay::buttonWidthForNode(node);
    }
    double overflowContinuationSegmentWidthForPageCount(quint64 count) const override
    {
        // A fixed width holds for every page count, which keeps More from changing the sums in
        // paging tests.
        return moreWidth > 0 ? moreWidth : KesDisplay::overflowContinuationSegmentWidthForPageCount(count);
    }
};

// Menu builders
// ----------------------------------------------------------------------------------------------

inline std::shared_ptr<KesMenuAction> action(
    const QString &title, std::function<void()> perform = [] {})
{
    return std::make_shared<KesMenuAction>(title, nullptr, nullptr, std::move(perform));
}
inline std::shared_ptr<KesMenuSubmenu> submenu(const QString &title, const KesMenuNodeList &children,
                                               bool initial = false)
{
    return KesMenuSubmenu::submenuWithTitle(title, nullptr, children, initial);
}
inline std::shared_ptr<KesMenuSection> section(const KesMenuNodeList &children, bool newPage = false)
{
    return std::make_shared<KesMenuSection>(children, newPage);
}
inline KesResolvedMenuNodeList resolve(const KesMenuNodeList &nodes)
{
    return KesResolvedMenuNode::resolvedMenuNodesWithMenuNodes(nodes, nullptr);
}

// Base of the display tests. Fields changed in a test body take effect at the display's next
// question, without building it again.
class DisplayTest : public popuptest::PopupLookTest {
protected:
    std::shared_ptr<RecordingPopupController> m_controller = std::make_shared<RecordingPopupController>();
    /// The available area of every screen (popup coordinates).
    QRectF m_visibleFrame = QRectF(0, 0, 1440, 900);
    QPointF m_pointer = QPointF(400, 600);
    /// What the next events' gestures were.
    KesDisplay::EventPlacement m_placement;
    /// Physical pixels per point.
    double m_ratio = 1;
    std::shared_ptr<MeasuredDisplay> m_display;

    void SetUp() override
    {
        PopupLookTest::SetUp();
        m_display = std::make_shared<MeasuredDisplay>(m_controller, environment());
    }
    void TearDown() override
    {
        // The display lets go of the controller first, so that the controller's destructor can
        // delete the buttons. Objects handed to deleteLater wait for an event loop that may not
        // run again, so their deletion is forced before the base fixture is torn down.
        m_display.reset();
        m_controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PopupLookTest::TearDown();
    }

    KesDisplay::Environment environment()
    {
        KesDisplay::Environment env;
        env.pointerLocation = [this] {
            return m_pointer;
        };
        // Every point gets the same frame, so the screen cannot depend on where a menu is opened.
        env.visibleFrameForPoint = [this](QPointF) {
            return m_visibleFrame;
        };
        // One screen 2000 physical pixels high: y flips and every length divides by the ratio.
        env.rectFromFlippedPhysical = [this](const QRectF &r) {
            // With a ratio of 2, a rect at x 300, y 200 and 100 high comes out at x 150, y (2000 -
            // 200 - 100) / 2 = 850 and 50 high.
            return QRectF(r.x() / m_ratio, (2000 - r.y() - r.height()) / m_ratio, r.width() / m_ratio,
                          r.height() / m_ratio);
        };
        // Without an event the default placement is given, so m_placement matters only when a test
        // passes an event such as anEvent().
        env.eventPlacement = [this](const KesEventPtr &event) {
            return event ? m_placement : KesDisplay::EventPlacement();
        };
        return env;
    }

    static KesEventPtr anEvent() { return std::make_shared<KesEvent>(); }
};

} // namespace displaytest
