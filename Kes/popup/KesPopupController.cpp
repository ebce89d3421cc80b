/*
 * Drives one popup window through shared state: the rows, a weak list of their buttons, the timers
 * and m_cancelled. Showing clears m_cancelled, links the buttons, lays out the window, sets up the
 * movement boxes, starts the poll and the monitors and shows the window last. Replacing, pushing
 * and popping refuse once m_cancelled is set; otherwise they relink the rows, choose a target
 * button and measure the movement boxes anew from the changed frame. Clicks, keys, scrolling, the
 * countdown and other programs' notifications end in cancelPopup, which sets m_cancelled and takes
 * the poll and monitors down. Those callbacks hold the controller weakly.
 */
#include "Kes/popup/KesPopupController.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupControllerEnvironment.h"
#include "Kes/popup/KesPopupPressTracker.h"
#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupTipController.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Platform/distributednotification/DistributedNotificationCenter.h"
#include "Platform/inputmonitor/InputMonitor.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVBlockTimer.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyPosting.h"
#include "XVKit/XVLocalEventFilter.h"
#include "XVKit/XVSystemQueries.h"

#include <cmath>

// The lifecycle of a popup: showing, replacing, pushing and popping rows, the poll, the movement rule
// and every dismissal. Which button is active, keys, hover reveal, submenu aim and press tracking are in
// KesPopupControllerNavigation.cpp.

namespace {

using namespace platform::InputEventType;

// Both settings are looked up at the moment of use, on a poll turn or a key press, so a change
// takes effect while a popup is on screen.
const QString kDisableMouseStatePollKey = QStringLiteral("DisableMouseStatePoll");
const QString kScreenshotModeKey = QStringLiteral("ScreenshotMode");

// Both masks go to one global monitor, and handleGlobalEvent tells them apart by type. A type
// added here also needs a case in its switch, or it falls into the default and does nothing.
constexpr quint64 kDismissalMask =
    platform::inputEventMask(LeftMouseDown) | platform::inputEventMask(RightMouseDown) |
    platform::inputEventMask(OtherMouseDown) | platform::inputEventMask(MouseMoved) |
    platform::inputEventMask(KeyDown) | platform::inputEventMask(ScrollWheel);
// Raw releases tell a press whose own release never reached us that it is over.
constexpr quint64 kReleaseMask = platform::inputEventMask(LeftMouseUp) |
                                 platform::inputEventMask(RightMouseUp) |
                                 platform::inputEventMask(OtherMouseUp);

// NSPointInRect: the left and bottom edges belong to the rectangle, the right and top do not.
bool pointInRect(QPointF point, const QRectF &rect)
{
    // With a rectangle from 0 to 10, a point at 0 is inside and one at 10 is outside. An empty
    // rectangle therefore contains no point, which checkBoxWithPoint relies on while m_mouseBox is
    // a null QRectF.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

// Takes the member itself by reference and leaves it null, so that a later null test, such as the
// one on lostReleaseTimer, sees that no timer is set. A null timer is accepted.
void invalidate(std::shared_ptr<XVBlockTimer> &timer)
{
    if (timer)
        timer->invalidate();
    timer.reset();
}

// Answers null for an empty row or one whose buttons are all disabled or refuse selection. Callers
// pass that null on as the child button or the target.
KesPopupWindowButton *firstSelectableButton(const QList<KesPopupWindowButton *> &buttons)
{
    for (KesPopupWindowButton *button : buttons)
        if (button->isEnabled() && button->acceptsActiveSelection())
            return button;
    return nullptr;
}

bool isReleaseType(quint32 type)
{
    return type == LeftMouseUp || type == RightMouseUp || type == OtherMouseUp;
}

// Anything but a left or right release counts as the middle button, so the type must have passed
// isReleaseType first.
Qt::MouseButton releasedButtonForType(quint32 type)
{
    return type == LeftMouseUp ? Qt::LeftButton : type == RightMouseUp ? Qt::RightButton : Qt::MiddleButton;
}

} // namespace

std::shared_ptr<KesPopupController>
KesPopupController::create(std::shared_ptr<KesPopupControllerEnvironment> environment)
{
    // Made in two steps because weak_from_this() stays empty until a shared_ptr owns the object.
    // init() hands out weak references, so it cannot run inside the constructor.
    std::shared_ptr<KesPopupController> controller(new KesPopupController(
        environment ? std::move(environment) : KesPopupControllerEnvironment::system()));
    controller->init();
    return controller;
}

KesPopupController::KesPopupController(std::shared_ptr<KesPopupControllerEnvironment> environment)
    : m_environment(std::move(environment))
{}

void KesPopupController::init()
{
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    m_popupWindow = std::make_unique<KesPopupWindow>();
    m_popupWindow->setPopupWindowDelegate(weak);
    m_popupWindow->setAccessibleName(HVAppInfo::displayName());

    // The tip controller's scheduler captures the environment rather than the controller, so it
    // shares ownership of the environment and makes no reference cycle with this object.
    std::shared_ptr<KesPopupControllerEnvironment> environment = m_environment;
    m_tipController =
        std::make_unique<KesPopupTipController>([environment](double seconds, std::function<void()> block) {
            return environment->scheduleTimer(seconds, false, std::move(block));
        });
    m_tipController->setDelegate(weak);

    // The key poster's record of our own keys is consumed by the first question, so the monitor asks
    // it once per event for every handler.
    platform::InputMonitor::setSelfKeyClassifier([](int keyCode, bool keyDown) {
        return XVEventIsFromSelf(platform::KeyEvent{quint16(keyCode), keyDown, 0});
    });

    // Without a notification center the observer number stays 0, which the destructor reads as
    // nothing to remove.
    if (const auto center = m_environment->notificationCenter()) {
        m_notificationObserver =
            center->addObserver(kPopupWillAppearNotification, [weak](const QString &object) {
                if (const auto self = weak.lock())
                    self->handleGlobalNotification(object);
            });
    }
}

KesPopupController::~KesPopupController()
{
    // The tracker, monitors and timers go first, while the members their callbacks use still
    // exist. The tip controller is then released before the window.
    m_pressTracker.reset();
    removeMonitors();
    invalidate(m_pollTimer);
    invalidate(m_cancelTimer);
    invalidate(m_delayedMenuOpenTimer);
    invalidate(m_submenuAimPauseTimer);
    invalidate(m_press.holdTimer);
    invalidate(m_press.lostReleaseTimer);
    if (m_notificationObserver != 0)
        if (const auto center = m_environment->notificationCenter())
            center->removeObserver(m_notificationObserver);
    m_tipController.reset();
    m_popupWindow.reset();
}

KesPopupController::Buttons KesPopupController::popupButtons() const
{
    // The list holds QPointers, which turn null when a button is destroyed. Those entries are
    // skipped, so the answer can be shorter than m_popupButtons.
    Buttons buttons;
    for (const QPointer<KesPopupWindowButton> &button : m_popupButtons)
        if (button)
            buttons.append(button.data());
    return buttons;
}

bool KesPopupController::cancelTimerPending() const
{
    return m_cancelTimer && m_cancelTimer->isValid();
}

bool KesPopupController::pollRunning() const
{
    return m_pollTimer && m_pollTimer->isValid();
}

bool KesPopupController::isMouseActiveInPopup() const
{
    // Both in the popup's points: at a device pixel ratio above 1 a physical pointer would miss the bar.
    return !m_cancelled && m_popupWindow &&
           pointInRect(m_environment->pointerLocation(), m_popupWindow->popupFrame());
}

// Linking rows ----------------------------------------------------------------------------------------------

KesPopupWindowButton *KesPopupController::prepareButtonsForPopup(const Buttons &buttons)
{
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    KesPopupWindowButton *previous = nullptr;
    for (KesPopupWindowButton *button : buttons) {
        button->setPopupButtonDelegate(weak);
        button->setLeftmost(false);
        button->setRightmost(false);
        button->setPrevButton(previous);
        // Clears a link left from an earlier use of the same button; the next turn of the loop or
        // the closing of the ring sets it again.
        button->setNextButton(nullptr);
        if (previous)
            previous->setNextButton(button);
        previous = button;
    }
    // Closes the ring: for A, B, C the previous of A becomes C and the next of C becomes A. A lone
    // button becomes its own neighbour in both directions and is both leftmost and rightmost, so a
    // walk along the links has to stop by itself.
    if (!buttons.isEmpty()) {
        buttons.constFirst()->setPrevButton(buttons.constLast());
        buttons.constLast()->setNextButton(buttons.constFirst());
        buttons.constFirst()->setLeftmost(true);
        buttons.constLast()->setRightmost(true);
    }
    return firstSelectableButton(buttons);
}

KesPopupWindowButton *KesPopupController::prepareButtonRowsForPopup(const ButtonRows &rows)
{
    // Every row gets its own ring; no link crosses from one row to another. The answer comes from
    // the first row that has a selectable button, so a row without one is passed over.
    KesPopupWindowButton *first = nullptr;
    for (const KesPopupWindowButtonRow::Ptr &row : rows) {
        KesPopupWindowButton *rowFirst = prepareButtonsForPopup(row->buttons());
        if (!first)
            first = rowFirst;
    }
    return first;
}

KesPopupController::Buttons KesPopupController::buttonsInButtonRows(const ButtonRows &rows)
{
    Buttons buttons;
    for (const KesPopupWindowButtonRow::Ptr &row : rows)
        buttons.append(row->buttons());
    return buttons;
}

void KesPopupController::setPopupRowsWithButtonRows(const ButtonRows &rows)
{
    // The old rows are disconnected before the new ones are connected. A source button that
    // appears in both sets would otherwise be marked open by connectRow and then closed again by
    // disconnectRow.
    for (qsizetype i = m_popupRows.size() - 1; i >= 0; --i)
        disconnectRow(m_popupRows[i]);
    m_popupRows.clear();
    for (const KesPopupWindowButtonRow::Ptr &row : rows) {
        m_popupRows.append(row);
        connectRow(row);
    }
}

void KesPopupController::connectRow(const KesPopupWindowButtonRow::Ptr &row)
{
    // A row without a source button was not opened from another button, so it has no submenu state
    // or parent links to set.
    KesPopupWindowButton *source = row->sourceButton();
    if (!source)
        return;
    const Buttons buttons = row->buttons();
    // The links run both ways: the source points to the first selectable button of its submenu,
    // and each button of the submenu points back to the source. disconnectRow has to undo both.
    source->setSubmenuOpen(true);
    source->setChildButton(firstSelectableButton(buttons));
    source->setNeedsDisplayForHighlight();
    for (KesPopupWindowButton *button : buttons)
        button->setParentButton(source);
}

void KesPopupController::disconnectRow(const KesPopupWindowButtonRow::Ptr &row)
{
    KesPopupWindowButton *source = row->sourceButton();
    if (!source)
        return;
    source->setSubmenuOpen(false);
    source->setChildButton(nullptr);
    source->setNeedsDisplayForHighlight();
    for (KesPopupWindowButton *button : row->buttons())
        button->setParentButton(nullptr);
}

void KesPopupController::refreshMouseInsideForButtons(const Buttons &buttons, QPointF pointer)
{
    const QPointF global = KesPopupScreens::pointToGlobal(pointer);
    // Every exit before any entry, so that the button entered last ends up active.
    for (KesPopupWindowButton *button : buttons)
        button->refreshMouseInsideForEntered(false, global);
    for (KesPopupWindowButton *button : buttons)
        button->refreshMouseInsideForEntered(true, global);
}

void KesPopupController::refreshMouseInsideForButtonRows(const ButtonRows &rows, QPointF pointer)
{
    for (const KesPopupWindowButtonRow::Ptr &row : rows)
        refreshMouseInsideForButtons(row->buttons(), pointer);
}

QRectF KesPopupController::screenFrameForButton(const KesPopupWindowButton *button)
{
    if (!button || !button->parentWidget())
        return {};
    QRectF local = QRectF(button->rect());
    // A menu item can be partly or wholly hidden by scrolling. Only its visible bounds count, and
    // an item with none gets a zero frame, so buttonAtScreenPoint cannot hit it.
    if (button->menuItemStyle()) {
        local = button->visibleBounds();
        if (local.isEmpty())
            return {};
    }
    const QRectF global(button->mapToGlobal(local.topLeft()), local.size());
    return KesPopupScreens::fromGlobal(global);
}

KesPopupWindowButton *KesPopupController::buttonAtScreenPoint(QPointF point) const
{
    // Searches from the end because pushed rows are appended: where a submenu overlaps the row
    // that opened it, the submenu's button is found first.
    for (qsizetype i = m_popupButtons.size() - 1; i >= 0; --i) {
        KesPopupWindowButton *button = m_popupButtons[i];
        if (!button)
            continue;
        const QRectF frame = screenFrameForButton(button);
        if (!frame.isNull() && pointInRect(point, frame))
            return button;
    }
    return nullptr;
}

// Showing and changing rows ---------------------------------------------------------------------------------

void KesPopupController::doPopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                                               bool keyboardMode, KesPopupWindowButton *activeButton)
{
    // Cleared before anything else, because the replacing, pushing, dismissing and event paths
    // return early while it is set.
    m_cancelled = false;
    m_tipController->reset();
    m_popupWindow->resetRowStackLayout();

    KesPopupWindowButton *first = prepareButtonRowsForPopup(rows);
    m_popupButtons.clear();
    for (KesPopupWindowButton *button : buttonsInButtonRows(rows))
        m_popupButtons.append(button);
    setPopupRowsWithButtonRows(rows);

    m_popupWindow->setKeyboardMode(keyboardMode);
    m_keyboardTipInitialButton = nullptr;
    m_keyboardTipArmed = true;
    m_popupWindow->preparePopupWithButtonRows(rows, location, preferredSide);

    // Only keyboard mode begins with a chosen button. Otherwise activeButton is not used here and
    // the pointer refresh below decides what is entered.
    if (keyboardMode)
        setInitialKeyboardActiveButton(activeButton && activeButton->acceptsActiveSelection() ? activeButton
                                                                                              : first);
    // Read once, after the layout, and used for both the enter and exit refresh and the poll's
    // starting point. A pointer that has not moved by the first poll turn is thus treated as
    // resting.
    const QPointF pointer = m_environment->pointerLocation();
    refreshMouseInsideForButtonRows(rows, pointer);
    startBoxDetect();

    m_lastPolledMouseLocation = pointer;
    // A popup can be shown while an earlier one is still up, so the previous repeating timer is
    // stopped before its member is overwritten.
    invalidate(m_pollTimer);
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    m_pollTimer = m_environment->scheduleTimer(kPollIntervalSeconds, true, [weak] {
        if (const auto self = weak.lock())
            self->pollMouseState();
    });
    m_submenuAim.clear();
    installMonitors();

    // Carries our own identifier, by which handleGlobalNotification recognises the message and
    // leaves this popup alone.
    if (const auto center = m_environment->notificationCenter())
        center->post(kPopupWillAppearNotification, XVOwnBundleIdentifier());
    m_popupWindow->showPopup();
}

bool KesPopupController::replacePopupWithButtonRows(const ButtonRows &rows, QPointF location,
                                                    qint32 preferredSide, KesPopupWindowButton *activeButton)
{
    return replacePopupWithButtonRows(rows, location, preferredSide, KesPopupWindow::HorizontalAnchor{},
                                      activeButton);
}

bool KesPopupController::replacePopupWithButtonRows(const ButtonRows &rows, QPointF location,
                                                    qint32 preferredSide,
                                                    KesPopupWindow::HorizontalAnchor anchor,
                                                    KesPopupWindowButton *activeButton)
{
    // Checked before any row or button is touched, so a late request after a dismissal changes
    // nothing and the caller learns it from the false.
    if (m_cancelled)
        return false;
    KesPopupWindowButton *first = prepareButtonRowsForPopup(rows);
    m_popupButtons.clear();
    for (KesPopupWindowButton *button : buttonsInButtonRows(rows))
        m_popupButtons.append(button);
    setPopupRowsWithButtonRows(rows);
    const bool keyboardMode = m_popupWindow->keyboardMode();
    m_popupWindow->preparePopupWithButtonRows(rows, location, preferredSide, anchor);
    KesPopupWindowButton *target =
        activeButton && activeButton->acceptsActiveSelection() ? activeButton : first;
    // With the pointer in charge the old active button is cleared, and the refresh below lets the
    // button under the pointer take over. The target still receives the accessibility focus in
    // both modes.
    if (keyboardMode)
        setInitialKeyboardActiveButton(target);
    else
        setActiveButton(nullptr);
    refreshMouseInsideForButtonRows(rows, m_environment->pointerLocation());
    postAccessibilityFocusForButton(target, true);
    m_tipController->popupLayoutChanged();
    restartBoxDetect();
    return true;
}

bool KesPopupController::pushPopupButtonRow(const KesPopupWindowButtonRow::Ptr &row, QPointF location,
                                            qint32 preferredSide, KesPopupWindowButton *activeButton)
{
    if (m_cancelled || !row)
        return false;
    const Buttons buttons = row->buttons();
    KesPopupWindowButton *first = prepareButtonsForPopup(buttons);
    for (KesPopupWindowButton *button : buttons)
        m_popupButtons.append(button);
    const bool keyboardMode = m_popupWindow->keyboardMode();
    // The window takes the row in before the pointer is tested below, since the hit test needs the
    // new buttons' frames on screen.
    m_popupWindow->appendPopupButtonRow(row, location, preferredSide);
    m_popupRows.append(row);
    connectRow(row);
    KesPopupWindowButton *target =
        activeButton && activeButton->acceptsActiveSelection() ? activeButton : first;
    if (keyboardMode) {
        setActiveButton(target);
        refreshMouseInsideForButtons(buttons, m_environment->pointerLocation());
    } else {
        updateMouseTrackingForScreenPoint(m_environment->pointerLocation());
    }
    postAccessibilityFocusForButton(target, true);
    m_tipController->popupLayoutChanged();
    restartBoxDetect();
    return true;
}

bool KesPopupController::popLastPopupButtonRowWithLocation(QPointF location, qint32 preferredSide,
                                                           KesPopupWindowButton *activeButton)
{
    // The first row cannot be popped; taking it away is a dismissal or a replacement.
    if (m_cancelled || m_popupRows.size() < 2)
        return false;
    // Held by value, since the row is still needed after removeLast() has dropped the list's
    // entry: its source button is the fallback target.
    const KesPopupWindowButtonRow::Ptr row = m_popupRows.constLast();
    const Buttons rowButtons = row->buttons();
    // The active button is cleared while its row is still linked and in the window, so that it
    // does not stay active in a row that is gone.
    if (m_theActiveButton && rowButtons.contains(m_theActiveButton.data()))
        setActiveButton(nullptr);
    if (!m_popupWindow->removeLastPopupButtonRow(location, preferredSide))
        return false;
    // Also drops entries whose button has been destroyed in the meantime.
    m_popupButtons.removeIf([&rowButtons](const QPointer<KesPopupWindowButton> &button) {
        return !button || rowButtons.contains(button.data());
    });
    disconnectRow(row);
    m_popupRows.removeLast();
    KesPopupWindowButton *target =
        activeButton && activeButton->acceptsActiveSelection() ? activeButton : row->sourceButton();
    if (m_popupWindow->keyboardMode()) {
        setActiveButton(target);
        refreshMouseInsideForButtons(popupButtons(), m_environment->pointerLocation());
    } else {
        updateMouseTrackingForScreenPoint(m_environment->pointerLocation());
    }
    postAccessibilityFocusForButton(target, true);
    m_tipController->popupLayoutChanged();
    restartBoxDetect();
    return true;
}

KesPopupWindowButton *KesPopupController::newButtonWithTitle(const QString &title, const KesIcon::Ptr &icon,
                                                             bool cancels, std::function<void()> targetBlock)
{
    auto *button = new KesPopupWindowButton(QRect());
    button->setTitle(title);
    if (icon)
        button->setIcon(icon);
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    const QPointer<KesPopupWindowButton> weakButton(button);
    button->setTargetBlock([weak, weakButton, cancels, targetBlock = std::move(targetBlock)] {
        if (const auto self = weak.lock()) {
            self->m_tipController->actionPerformed();
            // Measured before the popup is cancelled, while the button still has its place on
            // screen. A destroyed or hidden button gives a zero frame, and the last known frame is
            // then kept.
            const QRectF frame = screenFrameForButton(weakButton);
            if (!frame.isNull())
                self->m_lastClickedButtonFrame = frame;
            // Before the block: keys the action posts must not land in the popup's keyboard grab.
            if (cancels)
                self->cancelPopupQuickly();
        }
        // Outside the check above, so the action runs even when the controller no longer exists.
        if (targetBlock)
            targetBlock();
    });
    return button;
}

// Poll and monitors -----------------------------------------------------------------------------------------

void KesPopupController::pollMouseState()
{
    if (XVDefaults::defaults().boolForKey(kDisableMouseStatePollKey))
        return;
    // A press whose release went to another client (a grab elsewhere) would never end.
    if (m_mouseDownTrackingActive && !m_environment->mouseButtons().testFlag(m_press.mouseButton))
        pressTrackingLost();
    const QPointF location = m_environment->pointerLocation();
    // Buttons can move under a resting pointer, for example when a menu scrolls, so enters and
    // exits are still repaired. No aim point is recorded, because the pointer has not travelled.
    if (location == m_lastPolledMouseLocation) {
        refreshMouseInsideForButtons(popupButtons(), location);
        return;
    }
    m_lastPolledMouseLocation = location;
    recordSubmenuAimLocation(location);
    updateMouseTrackingForScreenPoint(location);
}

void KesPopupController::installMonitors()
{
    // Keeps a second popup shown over the first from registering another monitor and losing the
    // number of the old one, which could then not be removed.
    removeMonitors();
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    // Only feeds the submenu aim with points between poll turns; it takes no part in dismissal.
    m_localMouseMovedMonitor =
        std::make_unique<XVLocalEventFilter>(platform::inputEventMask(MouseMoved), [weak](quint64, qint64) {
            if (const auto self = weak.lock())
                self->recordSubmenuAimLocation(self->m_environment->pointerLocation());
        });
    if (const auto monitor = m_environment->inputMonitor()) {
        m_monitor = monitor->addGlobalMonitor(kDismissalMask | kReleaseMask,
                                              [weak](const platform::InputEvent &event) {
                                                  if (const auto self = weak.lock())
                                                      self->handleGlobalEvent(event);
                                              });
    }
}

void KesPopupController::removeMonitors()
{
    if (m_monitor != 0) {
        if (const auto monitor = m_environment->inputMonitor())
            monitor->removeGlobalMonitor(m_monitor);
        m_monitor = 0;
    }
    m_localMouseMovedMonitor.reset();
}

void KesPopupController::handleGlobalEvent(const platform::InputEvent &event)
{
    // Handled before the m_cancelled and own-window checks, because a release in any window can be
    // the one that ends the tracked press.
    if (isReleaseType(event.type)) {
        // Wherever it happened: a release the pressed button does not hear of soon means a lost grab.
        if (m_mouseDownTrackingActive && releasedButtonForType(event.type) == m_press.mouseButton &&
            !m_press.lostReleaseTimer) {
            const std::weak_ptr<KesPopupController> weak = weak_from_this();
            // The number ties the timer to its press. If press 7 ends and press 8 begins within
            // the 0.1 second grace, the timer of press 7 finds a different id and leaves press 8
            // alone.
            const quint64 press = m_press.id;
            m_press.lostReleaseTimer =
                m_environment->scheduleTimer(kLostReleaseGraceSeconds, false, [weak, press] {
                    const auto self = weak.lock();
                    if (self && self->m_mouseDownTrackingActive && self->m_press.id == press)
                        self->pressTrackingLost();
                });
        }
        return;
    }
    if (m_cancelled)
        return;
    // The raw monitor sees our own windows' input too; the rules are about other applications'.
    if (m_environment->isOwnWindow(event.windowNumber))
        return;
    switch (event.type) {
    case KeyDown:
        // A key elsewhere dismisses unless the program posted it itself, the popup or another own
        // window has the keyboard, or screenshot mode is on. fromSelf rests on the classifier set
        // in init().
        if (event.fromSelf || m_popupWindow->keyboardMode() || m_environment->ownWindowHasKeyboard() ||
            XVDefaults::defaults().boolForKey(kScreenshotModeKey))
            return;
        cancelPopupQuickly();
        return;
    case MouseMoved:
        checkBoxWithPoint(m_environment->pointerLocation());
        return;
    case LeftMouseDown:
    case RightMouseDown:
    case OtherMouseDown:
        if (isMouseActiveInPopup())
            return;
        cancelPopupQuickly();
        return;
    case ScrollWheel:
        // Absolute amounts are summed over both axes, so directions do not cancel out: one click
        // up, one down and one up again make 3 and dismiss. The sum lasts until cancelPopup resets
        // it.
        m_scrollDistance += std::abs(event.scrollingDeltaX) + std::abs(event.scrollingDeltaY);
        // A little slack, so that ten smooth steps of 0.3 reach 3.
        if (m_scrollDistance >= kScrollDismissDistance - 1e-9)
            cancelPopupSlowly();
        return;
    default:
        return;
    }
}

void KesPopupController::handleGlobalNotification(const QString &object)
{
    if (object == XVOwnBundleIdentifier())
        return;
    cancelPopupQuickly();
}

void KesPopupController::popupWindowDidResignKey()
{
    // Without keyboard mode the popup does not depend on having the keyboard, so losing it means
    // nothing.
    if (m_popupWindow->keyboardMode())
        cancelPopupQuickly();
}

// The movement rule -----------------------------------------------------------------------------------------

void KesPopupController::startBoxDetect()
{
    // With a distance of 10 and a frame from x 100 to 300, m_box spans 90 to 310. A pointer
    // starting at 305 is inside it and gets its own square from 295 to 315, so a drift to 312
    // starts no countdown. A pointer starting outside m_box gets no square. The frame has to be
    // laid out before this runs.
    const double d = KesPopupConfig::dismissDistance();
    const QRectF frame = m_popupWindow ? m_popupWindow->extendedFrame() : QRectF();
    m_box = frame.adjusted(-d, -d, d, d);
    const QPointF pointer = m_environment->pointerLocation();
    m_mouseStartsOutside = !pointInRect(pointer, m_box);
    m_mouseBox = m_mouseStartsOutside ? QRectF() : QRectF(pointer.x() - d, pointer.y() - d, 2 * d, 2 * d);
    m_enableBoxDetect = true;
}

void KesPopupController::restartBoxDetect()
{
    // Drops a countdown measured against the old frame. The check at the end is needed because a
    // resting pointer sends no move: if the new frame has left it outside, the long countdown of 5
    // seconds starts at once.
    stopBoxDetect();
    startBoxDetect();
    checkBoxWithPoint(m_environment->pointerLocation());
}

void KesPopupController::checkBoxWithPoint(QPointF point)
{
    if (!m_enableBoxDetect)
        return;
    if (pointInRect(point, m_box)) {
        // From the first visit on, leaving counts with the configured interval rather than the
        // long one, which is meant for a pointer that has not yet reached the popup.
        m_mouseStartsOutside = false;
        invalidate(m_cancelTimer);
        return;
    }
    if (pointInRect(point, m_mouseBox)) {
        invalidate(m_cancelTimer);
        return;
    }
    // A running countdown is left alone. Starting it afresh on each move would keep the popup up
    // for as long as the pointer wandered outside.
    if (cancelTimerPending())
        return;
    const double interval =
        m_mouseStartsOutside ? KesPopupConfig::longDismissInterval() : KesPopupConfig::dismissInterval();
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    m_cancelTimer = m_environment->scheduleTimer(interval, false, [weak] {
        if (const auto self = weak.lock())
            self->cancelBox();
    });
}

void KesPopupController::cancelBox()
{
    stopBoxDetect();
    cancelPopupSlowly();
}

void KesPopupController::stopBoxDetect()
{
    // The boxes keep their values; with the flag off, checkBoxWithPoint ignores them and cannot
    // start a new countdown until startBoxDetect runs.
    m_enableBoxDetect = false;
    invalidate(m_cancelTimer);
}

// Dismissing ------------------------------------------------------------------------------------------------

void KesPopupController::cancelPopup(bool quickly)
{
    m_tipController->reset();
    cancelDelayedMenuOpen();
    endSubmenuAimHoldApplyingHover(false);
    // The steps above run on every call, even for a popup already dismissed; those below run once
    // per popup.
    if (m_cancelled)
        return;
    stopBoxDetect();
    // Set before the press is ended and the window hidden. Hiding can take the keyboard away and
    // call back through popupWindowDidResignKey, and that nested call then stops at the check
    // above.
    m_cancelled = true;
    // No release button is passed, since the press ends because of the dismissal and not by a
    // release over a button.
    if (m_mouseDownTrackingActive)
        finishPressTracking(nullptr);
    removeMonitors();
    m_scrollDistance = 0;
    invalidate(m_pollTimer);
    m_popupWindow->hidePopupQuickly(quickly);
}
