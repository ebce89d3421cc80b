#include "Kes/popup/KesPopupController.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupControllerEnvironment.h"
#include "Kes/popup/KesPopupPressTracker.h"
#include "Kes/popup/KesPopupTipController.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "XVKit/XVBlockTimer.h"
#include "XVKit/XVGeometry.h"
#include "XVKit/XVModifierKeys.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

// Which button is active and how it changes: pointer, keys, press and drag; hover reveal, submenu aim,
// accessibility focus and where tips go.

namespace {

void invalidate(std::shared_ptr<XVBlockTimer> &timer)
{
    if (timer)
        timer->invalidate();
    timer.reset();
}

bool pointInRect(QPointF point, const QRectF &rect)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

double roundHalfAway(double value)
{
    return std::round(value); // std::round rounds halves away from zero
}

} // namespace

bool KesPopupController::selectable(const KesPopupWindowButton *button)
{
    return button && button->isEnabled() && button->acceptsActiveSelection();
}

bool KesPopupController::inWindow(const KesPopupWindowButton *button)
{
    return button && button->parentWidget();
}

void KesPopupController::redrawAllHighlights()
{
    for (KesPopupWindowButton *button : popupButtons())
        button->setNeedsDisplayForHighlight();
}

// The active button -----------------------------------------------------------------------------------------

void KesPopupController::setActiveButton(KesPopupWindowButton *button)
{
    if (button && !button->acceptsActiveSelection())
        button = nullptr;
    const QPointer<KesPopupWindowButton> old = m_theActiveButton;
    if (button != old) {
        if (shouldHoldHoverForSubmenuAimFromButton(old))
            return;
        m_theActiveButton = button;
        if (old)
            old->setNeedsDisplayForHighlight();
        if (button) {
            button->setNeedsDisplayForHighlight();
            if (!m_mouseDownTrackingActive)
                button->performOpenSubmenuExitAction();
        }
        scheduleDelayedMenuOpenForButton(m_theActiveButton);
    } else {
        m_theActiveButton = button;
        if (button)
            button->setNeedsDisplayForHighlight();
    }

    if (m_popupWindow->keyboardMode() && button) {
        if (button == old)
            return;
        if (button->menuItemStyle()) {
            for (QWidget *ancestor = button->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
                if (auto *scrollArea = qobject_cast<QScrollArea *>(ancestor)) {
                    scrollArea->ensureWidgetVisible(button, 0, 0);
                    break;
                }
            }
        }
        postAccessibilityFocusForButton(button, false);
    } else if (button == old) {
        return;
    }

    const bool suppress = !m_keyboardTipArmed && button && button == m_keyboardTipInitialButton;
    if (button && button != m_keyboardTipInitialButton)
        m_keyboardTipArmed = true;
    m_tipController->selectionChangedToButton(button, suppress);
}

void KesPopupController::setInitialKeyboardActiveButton(KesPopupWindowButton *button)
{
    m_keyboardTipInitialButton = button;
    m_keyboardTipArmed = false;
    setActiveButton(button);
}

void KesPopupController::updateMouseTrackingForScreenPoint(QPointF point)
{
    refreshMouseInsideForButtons(popupButtons(), point);
    KesPopupWindowButton *hit = buttonAtScreenPoint(point);
    if (hit && hit->acceptsActiveSelection())
        setActiveButton(hit);
    else if (!m_popupWindow->keyboardMode())
        setActiveButton(nullptr);
}

void KesPopupController::mouseEnteredButton(KesPopupWindowButton *button)
{
    if (!m_popupWindow->keyboardMode())
        setActiveButton(button);
}

void KesPopupController::mouseMovedInButton(KesPopupWindowButton *button)
{
    // Moving inside a button takes the selection over from the keyboard.
    setActiveButton(button);
}

void KesPopupController::mouseExitedButton(KesPopupWindowButton *button)
{
    if (!m_popupWindow->keyboardMode() && button == m_theActiveButton)
        setActiveButton(nullptr);
}

void KesPopupController::popupButtonDidReceiveMouseDown(KesPopupWindowButton *button)
{
    // Asked before the press runs the button's action, which may open its submenu.
    m_mouseDownOnOpenSubmenuButton = button && button->submenuOpen() ? button : nullptr;
    const QRectF frame = screenFrameForButton(button);
    if (!frame.isNull())
        m_lastClickedButtonFrame = frame;
}

void KesPopupController::popupButtonDidRequestSecondaryAction(KesPopupWindowButton *button)
{
    if (!button)
        return;
    const QPointer<KesPopupWindowButton> guard(button);
    if (button->acceptsActiveSelection())
        setActiveButton(button);
    cancelDelayedMenuOpen();
    if (!guard)
        return;
    const QRectF frame = screenFrameForButton(button);
    if (!frame.isNull())
        m_lastClickedButtonFrame = frame;
    button->performSecondaryAction();
}

void KesPopupController::popupMenuDidScroll()
{
    if (m_cancelled || m_keyboardNavigating)
        return;
    endSubmenuAimHoldApplyingHover(false);
    updateMouseTrackingForScreenPoint(m_environment->pointerLocation());
}

// Keys ------------------------------------------------------------------------------------------------------

int KesPopupController::keyCodeForKeyEvent(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyCodeReturn;
    case Qt::Key_Escape:
        return KeyCodeEscape;
    case Qt::Key_Left:
        return KeyCodeLeft;
    case Qt::Key_Right:
        return KeyCodeRight;
    case Qt::Key_Down:
        return KeyCodeDown;
    case Qt::Key_Up:
        return KeyCodeUp;
    default:
        return -1;
    }
}

bool KesPopupController::isModifierKeyEvent(const QKeyEvent *event)
{
    return XVModifierKeys::isModifierKey(event->key());
}

void KesPopupController::popupKeyDown(QKeyEvent *event)
{
    // X11 sends a press for a modifier on its own, where the modifier flags alone would change: the
    // modifier belongs to the key that follows (Ctrl+Return), so it must not dismiss the bar.
    if (isModifierKeyEvent(event))
        return;
    // Ctrl reads as Command and Super as Control.
    const bool commandOrControl = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    handleKey(keyCodeForKeyEvent(event), commandOrControl);
}

void KesPopupController::handleKey(int keyCode, bool commandOrControl)
{
    m_keyboardNavigating = true;
    endSubmenuAimHoldApplyingHover(false);
    if (!handleMenuKey(keyCode))
        handleBarKey(keyCode, commandOrControl);
    m_keyboardNavigating = false;
}

bool KesPopupController::handleMenuKey(int keyCode)
{
    KesPopupWindowButton *active = m_theActiveButton;
    if (!active || !active->menuItemStyle())
        return false;
    KesPopupWindowButton *parent = active->parentButton();
    const bool inMenuChain = !parent || parent->menuItemStyle();
    switch (keyCode) {
    case KeyCodeDown:
    case KeyCodeUp: {
        const bool down = keyCode == KeyCodeDown;
        if (KesPopupWindowButton *next = menuLineFromButton(active, down)) {
            setActiveButton(next);
        } else if (!inMenuChain) {
            const bool opensAbove = dropdownOfButtonOpensAbove(parent);
            if ((down && opensAbove) || (!down && !opensAbove))
                setActiveButton(parent);
        }
        return true;
    }
    case KeyCodeLeft:
        if (inMenuChain) {
            if (parent)
                setActiveButton(parent);
        } else {
            setActiveButton(selectableButtonFromButton(parent, false));
        }
        return true;
    case KeyCodeRight:
        if (active->childButton())
            setActiveButton(active->childButton());
        else if (active->hasSecondaryAction())
            popupButtonDidRequestSecondaryAction(active);
        else if (!inMenuChain)
            setActiveButton(selectableButtonFromButton(parent, true));
        return true;
    default:
        return false;
    }
}

void KesPopupController::handleBarKey(int keyCode, bool commandOrControl)
{
    KesPopupWindowButton *active = m_theActiveButton;
    switch (keyCode) {
    case KeyCodeReturn:
        if (!active)
            return;
        if (commandOrControl) {
            if (!selectOpenChildButtonForButton(active))
                popupButtonDidRequestSecondaryAction(active);
            return;
        }
        if (active->activatesPrimaryActionOnMouseDown() && selectOpenChildButtonForButton(active))
            return;
        if (active->primaryActionEnabled())
            active->click();
        return;
    case KeyCodeLeft:
    case KeyCodeRight:
        if (active)
            setActiveButton(selectableButtonFromButton(active, keyCode == KeyCodeRight));
        return;
    case KeyCodeDown:
        if (!active || dropdownOfButtonOpensAbove(active))
            return;
        if (active->childButton())
            setActiveButton(active->childButton());
        else if (active->hasSecondaryAction())
            popupButtonDidRequestSecondaryAction(active);
        return;
    case KeyCodeUp: {
        if (!active)
            return;
        if (dropdownOfButtonOpensAbove(active)) {
            for (const KesPopupWindowButtonRow::Ptr &row : std::as_const(m_popupRows)) {
                if (row->sourceButton() != active)
                    continue;
                const Buttons buttons = row->buttons();
                for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
                    if (selectable(buttons[i])) {
                        setActiveButton(buttons[i]);
                        break;
                    }
                }
                return;
            }
            return;
        }
        if (active->parentButton()) {
            popupButtonDidRequestSecondaryAction(active->parentButton());
            return;
        }
        KesPopupWindowButton *candidate = active;
        do {
            if (candidate->role() == KesPopupWindowButton::RoleBack && candidate->isEnabled()) {
                candidate->click();
                return;
            }
            candidate = candidate->prevButton();
        } while (candidate && candidate != active);
        return;
    }
    default:
        cancelPopupQuickly();
        return;
    }
}

KesPopupWindowButton *KesPopupController::selectableButtonFromButton(KesPopupWindowButton *button,
                                                                     bool forward) const
{
    if (!button)
        return nullptr;
    KesPopupWindowButton *next = forward ? button->nextButton() : button->prevButton();
    while (next && next != button) {
        if (selectable(next))
            return next;
        next = forward ? next->nextButton() : next->prevButton();
    }
    return button;
}

KesPopupWindowButton *KesPopupController::menuLineFromButton(KesPopupWindowButton *button, bool forward) const
{
    for (const KesPopupWindowButtonRow::Ptr &row : m_popupRows) {
        const Buttons buttons = row->buttons();
        const qsizetype index = buttons.indexOf(button);
        if (index < 0)
            continue;
        for (qsizetype i = index + (forward ? 1 : -1); i >= 0 && i < buttons.size(); i += forward ? 1 : -1)
            if (selectable(buttons[i]))
                return buttons[i];
        return nullptr;
    }
    return nullptr;
}

bool KesPopupController::selectOpenChildButtonForButton(KesPopupWindowButton *button)
{
    KesPopupWindowButton *child = button ? button->childButton() : nullptr;
    if (!child || !child->acceptsActiveSelection())
        return false;
    setActiveButton(child);
    return true;
}

QRectF KesPopupController::submenuFrameForButton(const KesPopupWindowButton *button) const
{
    QRectF frame;
    if (!button)
        return frame;
    for (const KesPopupWindowButtonRow::Ptr &row : m_popupRows) {
        if (row->sourceButton() != button)
            continue;
        for (const KesPopupWindowButton *rowButton : row->buttons()) {
            const QRectF buttonFrame = screenFrameForButton(rowButton);
            if (!buttonFrame.isNull())
                frame = frame.isNull() ? buttonFrame : frame.united(buttonFrame);
        }
    }
    return frame;
}

bool KesPopupController::dropdownOfButtonOpensAbove(const KesPopupWindowButton *button) const
{
    if (!button || !button->childButton() || !button->childButton()->menuItemStyle())
        return false;
    const QRectF submenu = submenuFrameForButton(button);
    if (submenu.isNull())
        return false;
    return submenu.center().y() > screenFrameForButton(button).center().y();
}

// Hover reveal ----------------------------------------------------------------------------------------------

double KesPopupController::submenuRevealDelayForButton(const KesPopupWindowButton *button)
{
    return button && button->submenuRevealKind() == KesPopupWindowButton::RevealOwnSubmenu
               ? kSubmenuRevealDelaySeconds
               : kContextSubmenuRevealDelaySeconds;
}

void KesPopupController::scheduleDelayedMenuOpenForButton(KesPopupWindowButton *button)
{
    cancelDelayedMenuOpen();
    if (!button || !button->hasSecondaryAction() || button->childButton() || !inWindow(button) ||
        m_cancelled || m_mouseDownTrackingActive)
        return;
    if (button->submenuRevealKind() == KesPopupWindowButton::RevealContextSubmenu &&
        !KesPopupConfig::revealsContextMenuOnHover())
        return;
    m_delayedMenuOpenButton = button;
    const double delay = submenuRevealDelayForButton(button);
    m_delayedMenuOpenDue = m_environment->uptime() + delay;
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    const QPointer<KesPopupWindowButton> weakButton(button);
    m_delayedMenuOpenTimer = m_environment->scheduleTimer(delay, false, [weak, weakButton] {
        if (const auto self = weak.lock())
            self->performDelayedMenuOpenForButton(weakButton);
    });
}

void KesPopupController::performDelayedMenuOpenForButton(KesPopupWindowButton *button)
{
    m_delayedMenuOpenTimer.reset();
    m_delayedMenuOpenButton = nullptr;
    if (m_cancelled || m_mouseDownTrackingActive || !button || button != m_theActiveButton ||
        !inWindow(button) || !button->hasSecondaryAction() || button->childButton())
        return;
    m_opensMenuWithoutInitialSelection = true;
    popupButtonDidRequestSecondaryAction(button);
    m_opensMenuWithoutInitialSelection = false;
}

void KesPopupController::cancelDelayedMenuOpen()
{
    invalidate(m_delayedMenuOpenTimer);
    m_delayedMenuOpenButton = nullptr;
}

// Submenu aim -----------------------------------------------------------------------------------------------

void KesPopupController::recordSubmenuAimLocation(QPointF point)
{
    m_submenuAim.record(point, m_environment->uptime());
}

QPointF KesPopupController::submenuAimApex() const
{
    return m_submenuAim.apex(m_environment->uptime());
}

bool KesPopupController::shouldHoldHoverForSubmenuAimFromButton(KesPopupWindowButton *old)
{
    const QPointF pointer = m_environment->pointerLocation();
    recordSubmenuAimLocation(pointer);
    const QPointF apex = submenuAimApex();
    const QRectF submenu = old ? submenuFrameForButton(old) : QRectF();
    if (m_keyboardNavigating || m_mouseDownTrackingActive || m_cancelled || m_applyingAimHover || !old ||
        !old->childButton() || submenu.isNull() || pointInRect(pointer, submenu)) {
        endSubmenuAimHoldApplyingHover(false);
        return false;
    }
    const std::optional<QLineF> edge = KesPopupSubmenuAim::nearEdge(apex, submenu);
    if (!edge || !KesPopupSubmenuAim::triangleContains(apex, edge->p1(), edge->p2(), pointer)) {
        endSubmenuAimHoldApplyingHover(false);
        return false;
    }
    if (!m_holdsHoverForSubmenuAim) {
        m_holdsHoverForSubmenuAim = true;
        redrawAllHighlights();
    }
    invalidate(m_submenuAimPauseTimer);
    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    m_submenuAimPauseTimer = m_environment->scheduleTimer(kAimPauseSeconds, false, [weak] {
        if (const auto self = weak.lock())
            self->endSubmenuAimHoldApplyingHover(true);
    });
    return true;
}

void KesPopupController::endSubmenuAimHoldApplyingHover(bool apply)
{
    invalidate(m_submenuAimPauseTimer);
    if (!m_holdsHoverForSubmenuAim)
        return;
    m_holdsHoverForSubmenuAim = false;
    redrawAllHighlights();
    if (apply && !m_cancelled) {
        // The pointer rested: it is not travelling any more, even if it rests inside the triangle, where
        // asking again would hold the old button for ever.
        m_applyingAimHover = true;
        updateMouseTrackingForScreenPoint(m_environment->pointerLocation());
        m_applyingAimHover = false;
    }
}

// Press and drag --------------------------------------------------------------------------------------------

void KesPopupController::popupButton(KesPopupWindowButton *source, QMouseEvent *event,
                                     bool sourceActionAlreadyPerformed)
{
    if (!source || m_cancelled)
        return;
    if (m_mouseDownTrackingActive) // a second button went down during a press: the first press ends
        finishPressTracking(nullptr);
    Press press;
    press.id = m_nextPressId++;
    press.source = source;
    press.menuOpened = sourceActionAlreadyPerformed;
    press.noHoldTimer = true;
    press.startedWithSubmenuOpen = source == m_mouseDownOnOpenSubmenuButton && source->submenuOpen() &&
                                   source->submenuRevealKind() == KesPopupWindowButton::RevealOwnSubmenu;
    press.startTime = m_environment->uptime();
    m_mouseDownOnOpenSubmenuButton = nullptr;
    if (!sourceActionAlreadyPerformed && source->hasSecondaryAction())
        press.noHoldTimer = source->childButton() != nullptr;
    double delay = submenuRevealDelayForButton(source);
    if (!press.noHoldTimer && m_delayedMenuOpenTimer && m_delayedMenuOpenButton == source)
        delay = std::max(0.0, m_delayedMenuOpenDue - m_environment->uptime()) + kHoldToOpenGraceSeconds;
    cancelDelayedMenuOpen();
    endSubmenuAimHoldApplyingHover(false);
    m_mouseDownTrackingActive = true;
    const QPointF pointer = m_environment->pointerLocation();
    press.startY = pointer.y();
    // The release and drags awaited are those of the button that went down.
    press.mouseButton = event && event->button() != Qt::NoButton ? event->button() : Qt::LeftButton;
    m_press = press;
    updateMouseTrackingForScreenPoint(pointer);
    m_press.lastHovered = buttonAtScreenPoint(m_environment->pointerLocation());

    const std::weak_ptr<KesPopupController> weak = weak_from_this();
    if (!m_press.noHoldTimer) {
        const quint64 id = m_press.id;
        m_press.holdTimer = m_environment->scheduleTimer(delay, false, [weak, id] {
            if (const auto self = weak.lock())
                self->pressHoldTimerFired(id);
        });
    }
    m_pressTracker = std::make_unique<KesPopupPressTracker>(
        m_press.mouseButton,
        [weak] {
            if (const auto self = weak.lock())
                self->pressTrackingDragged();
        },
        [weak] {
            if (const auto self = weak.lock())
                self->pressTrackingReleased();
        });
}

void KesPopupController::pressHoldTimerFired(quint64 press)
{
    if (m_press.id != press)
        return;
    m_press.holdTimer.reset();
    KesPopupWindowButton *source = m_press.source;
    if (m_cancelled || !m_mouseDownTrackingActive || !source || source != m_theActiveButton ||
        !inWindow(source) || !source->hasSecondaryAction() || source->childButton())
        return;
    // Press and hold opens the context submenu.
    m_press.menuOpened = true;
    popupButtonDidRequestSecondaryAction(source);
}

void KesPopupController::pressTrackingDragged()
{
    if (!m_mouseDownTrackingActive)
        return;
    if (m_cancelled) {
        finishPressTracking(nullptr);
        return;
    }
    const QPointF pointer = m_environment->pointerLocation();
    updateMouseTrackingForScreenPoint(pointer);
    KesPopupWindowButton *over = buttonAtScreenPoint(pointer);
    if (!m_press.noHoldTimer && !m_press.menuOpened && (!over || over == m_press.source) &&
        m_press.startY - pointer.y() >= kDragDownToOpenPoints) {
        // Dragging down opens the submenu at once.
        m_press.menuOpened = true;
        invalidate(m_press.holdTimer);
        popupButtonDidRequestSecondaryAction(m_press.source);
    } else if (over != m_press.lastHovered) {
        if (over) {
            const QRectF frame = screenFrameForButton(over);
            m_lastClickedButtonFrame = frame;
            over->performMouseDownTrackingHoverAction();
        }
        m_press.lastHovered = over;
    }
    m_press.dragSeen = true;
}

void KesPopupController::pressTrackingReleased()
{
    if (!m_mouseDownTrackingActive)
        return;
    if (m_cancelled) {
        finishPressTracking(nullptr);
        return;
    }
    const QPointF pointer = m_environment->pointerLocation();
    updateMouseTrackingForScreenPoint(pointer);
    finishPressTracking(buttonAtScreenPoint(pointer));
}

void KesPopupController::pressTrackingLost()
{
    if (m_mouseDownTrackingActive)
        finishPressTracking(nullptr);
}

void KesPopupController::finishPressTracking(KesPopupWindowButton *releaseButton)
{
    invalidate(m_press.holdTimer);
    invalidate(m_press.lostReleaseTimer);
    m_mouseDownTrackingActive = false;
    // Stopped now, so that it cannot report into a next press, but destroyed later: this may run inside
    // the tracker's own event filter.
    if (m_pressTracker) {
        m_pressTracker->stop();
        m_pressTracker.release()->deleteLater();
    }
    const Press press = m_press;
    m_press = Press{};
    if (!releaseButton || !releaseButton->primaryActionEnabled())
        return;
    // A click on a submenu button whose submenu is open toggles that submenu closed, and only it (an
    // action button with a context submenu still performs its action).
    if (press.startedWithSubmenuOpen && releaseButton == press.source && releaseButton->submenuOpen() &&
        m_environment->uptime() - press.startTime < kSubmenuToggleClickSeconds) {
        releaseButton->performSubmenuToggleCloseAction();
        return;
    }
    if (press.menuOpened &&
        (!press.dragSeen || buttonRepresentsSameTrackingSourceAsButton(press.source, releaseButton))) {
        scheduleDelayedMenuOpenForButton(m_theActiveButton);
        return;
    }
    // Releasing over an item of the opened submenu performs that item.
    releaseButton->performPrimaryAction();
}

bool KesPopupController::buttonRepresentsSameTrackingSourceAsButton(const KesPopupWindowButton *a,
                                                                    const KesPopupWindowButton *b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    if (const auto node = b->representedMenuNode())
        return node == a->representedMenuNode();
    return b->role() != KesPopupWindowButton::RoleOrdinary && a->role() == b->role();
}

// Accessibility and tips ------------------------------------------------------------------------------------

void KesPopupController::postAccessibilityFocusForButton(KesPopupWindowButton *button, bool layoutChanged)
{
    if (!button)
        return;
    const QPointer<KesPopupWindowButton> weakButton(button);
    const QPointer<KesPopupWindow> window(m_popupWindow.get());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weakButton, window, layoutChanged] {
            if (!weakButton || !inWindow(weakButton) || !QAccessible::isActive())
                return;
            if (layoutChanged && window) {
                QAccessibleEvent reorder(window.data(), QAccessible::ObjectReorder);
                QAccessible::updateAccessibility(&reorder);
            }
            QAccessibleEvent focus(weakButton.data(), QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}

QRectF KesPopupController::tipControllerFrameForTipOfSize(KesPopupTipController *, const QSizeF &size,
                                                          KesPopupWindowButton *button)
{
    if (!button || button->menuItemStyle())
        return {};
    const QRectF b = screenFrameForButton(button);
    if (b.isEmpty())
        return {};
    QRectF screen;
    const QPointF center = XVRectCenter(b);
    for (const QRectF &frame : m_environment->screenFrames()) {
        if (pointInRect(center, frame)) {
            screen = frame;
            break;
        }
    }
    if (screen.isNull())
        return {};

    QRectF bar = b;
    QRectF menus;
    for (KesPopupWindowButton *other : popupButtons()) {
        const QRectF frame = screenFrameForButton(other);
        if (frame.isEmpty())
            continue;
        if (other->menuItemStyle())
            menus = menus.isNull() ? frame : menus.united(frame);
        else
            bar = bar.united(frame);
    }
    const double w = size.width();
    const double h = size.height();
    // y-up coordinates: QRectF's bottom() is the top edge on screen.
    const double barTop = bar.bottom();
    const double barBottom = bar.top();
    double x = b.center().x() - w / 2;
    x = std::min(x, screen.right() - w);
    x = std::max(x, screen.left());
    x = roundHalfAway(x);

    const double topSafeInset = 0; // no notch on these screens
    const bool aboveAllowed = menus.isNull() || menus.bottom() <= barTop;
    if (aboveAllowed && barTop + kTipGapPoints + h <= screen.bottom() - topSafeInset)
        return QRectF(x, barTop + kTipGapPoints, w, h);
    const double y = barBottom - kTipGapPoints - h;
    if (y < screen.top() || (!menus.isNull() && menus.top() < barBottom))
        return {};
    return QRectF(x, y, w, h);
}
