/*
 * Implements the live behaviour of a popup button: it turns Qt's mouse, hover, change and paint
 * events into delegate calls, action blocks and cached state images. Setters for drawn properties
 * only mark the three images invalid and schedule a repaint; the next paint, or highlight change,
 * rebuilds them through updateStateLayers, newStateImage and drawState. Which button is active is
 * held by the delegate, not here, so highlighting asks it each time. A press goes first to the
 * delegate and the mouse-down block, then to the secondary or primary path. Those calls may
 * destroy the button, so the press handlers check a QPointer to it before touching members again.
 */
#include "Kes/popup/KesPopupWindowButton.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowButtonAccessible.h"
#include "Kes/popup/XVPopupWindowButtonDelegate.h"
#include "XVKit/XVDefaults.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// While this default is true, enterEvent, leaveEvent and mouseMoveEvent ignore the pointer, so
// hover changes only through refreshMouseInsideForEntered and the direct setters.
const QString kSimulateTrackingLossKey = QStringLiteral("SimulateTrackingLoss");
constexpr double kFallbackScale = 2.0;

} // namespace

KesPopupWindowButton::KesPopupWindowButton(const QRect &frame, QWidget *parent) : QAbstractButton(parent)
{
    KesPopupWindowButtonAccessible::install();
    setGeometry(frame);
    // The popup never takes focus; keys reach the controller through the popup window.
    setFocusPolicy(Qt::NoFocus);
    // Hover as a tracking area reports it: entering, leaving and moving without a button held.
    setMouseTracking(true);
    // The mouse and key overrides never call the base class, so clicked does not come from the
    // pointer or the keyboard but from programmatic presses such as click().
    connect(this, &QAbstractButton::clicked, this, [this] { performPrimaryAction(); });
    setUpStateLayersIfNeeded();
    m_configObservation =
        platform::NotificationObservation(KesPopupConfigDidChangeNotification, nullptr,
                                          [this](const platform::Notification &) { popupStyleDidChange(); });
    updateAccessibilityTitleAndTip();
    updateAccessibilitySubmenuState();
}

KesPopupWindowButton::~KesPopupWindowButton() = default;

// Properties -----------------------------------------------------------------------------------------------

void KesPopupWindowButton::setTitle(const QString &title)
{
    // The member starts as "" and null is replaced here, so the title is never null, though it may
    // be empty.
    m_title = title.isNull() ? QStringLiteral("") : title;
    updateAccessibilityTitleAndTip();
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setIcon(const KesIcon::Ptr &icon)
{
    m_icon = icon;
    updateAccessibilityTitleAndTip();
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setItemColor(const QColor &color)
{
    if (color == m_itemColor)
        return;
    m_itemColor = color;
    // Drawn with the title and icon, so a new colour must not leave the old images in place.
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setLayoutName(const QString &name)
{
    // The layout name feeds only the tip, so the state images stay valid.
    m_layoutName = name;
    updateAccessibilityTitleAndTip();
}

void KesPopupWindowButton::setActionTitle(const QString &title)
{
    m_actionTitle = title;
    updateAccessibilityTitleAndTip();
}

void KesPopupWindowButton::setPresentationMode(qint32 mode)
{
    m_presentationMode = mode;
    updateAccessibilityTitleAndTip();
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setRole(qint64 role)
{
    m_role = role;
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setPageIndicatorTitle(const QString &title)
{
    m_pageIndicatorTitle = title;
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setShowsSubmenuIndicator(bool shows)
{
    m_showsSubmenuIndicator = shows;
    updateAccessibilitySubmenuState();
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setMenuItemStyle(bool menuItem)
{
    m_menuItemStyle = menuItem;
    updateAccessibilityTitleAndTip();
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setMenuItemIconColumn(bool iconColumn)
{
    m_menuItemIconColumn = iconColumn;
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setMenuItemTrailingInset(double inset)
{
    // An exact comparison is enough: setting the same inset again, as a repeated layout pass
    // would, costs no rebuild of the three images.
    if (inset == m_menuItemTrailingInset)
        return;
    m_menuItemTrailingInset = inset;
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setSubmenuOpen(bool open)
{
    // The submenu-open look is already among the cached images, so this only switches between them
    // and does not invalidate.
    m_submenuOpen = open;
    setNeedsDisplayForHighlight();
}

void KesPopupWindowButton::setPrimaryActionEnabled(bool enabled)
{
    m_primaryActionEnabled = enabled;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // In a state change event a set bit means that this state changed, not that it now holds.
        // The same event is therefore right for enabling and disabling; the reader asks for the
        // current value itself.
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setAttentionTip(const QString &tip)
{
    if (tip == m_attentionTip)
        return;
    m_attentionTip = tip;
    updateAccessibilityTitleAndTip();
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setAcceptsActiveSelection(bool accepts)
{
    m_acceptsActiveSelection = accepts;
    // The active state lives in the delegate, so clearing the flag alone would leave it pointing
    // at a button that no longer accepts selection.
    if (!accepts)
        setActive(false);
    setNeedsDisplayForHighlight();
}

void KesPopupWindowButton::setLeftmost(bool leftmost)
{
    m_leftmost = leftmost;
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::setRightmost(bool rightmost)
{
    m_rightmost = rightmost;
    invalidateCachedStateLayers();
}

// Derived --------------------------------------------------------------------------------------------------

bool KesPopupWindowButton::isActive() const
{
    // With no delegate, or one already destroyed, the button counts as inactive and so never draws
    // a highlight.
    const auto delegate = m_delegate.lock();
    return delegate && delegate->activeButton() == this;
}

bool KesPopupWindowButton::drawsHighlight() const
{
    return isEnabled() && m_acceptsActiveSelection && isActive();
}

QRectF KesPopupWindowButton::visibleBounds() const
{
    const QRectF bounds = rect();
    if (!m_menuItemStyle)
        return bounds;
    // visibleRegion leaves out what the ancestors clip away. An item 200 by 24 whose top 10 rows
    // are scrolled out gives (0, 10, 200, 14); one scrolled out entirely gives an empty rectangle,
    // which contains no pointer position.
    return QRectF(visibleRegion().boundingRect()).intersected(bounds);
}

KesPopupWindowBackgroundView *KesPopupWindowButton::bgView() const
{
    // The search runs on each call and nothing is stored, so a button moved to another parent
    // finds its new backdrop without further bookkeeping.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *background = qobject_cast<KesPopupWindowBackgroundView *>(ancestor))
            return background;
    }
    return nullptr;
}

// Blocks and actions ---------------------------------------------------------------------------------------

void KesPopupWindowButton::setTargetBlock(Block block)
{
    m_buttonBlock = std::move(block);
}

void KesPopupWindowButton::setSecondaryTargetBlock(Block block)
{
    m_secondaryButtonBlock = std::move(block);
    updateAccessibilitySubmenuState();
}

void KesPopupWindowButton::performPrimaryAction()
{
    if (m_buttonBlock)
        m_buttonBlock();
}

void KesPopupWindowButton::performSecondaryAction()
{
    if (m_secondaryButtonBlock)
        m_secondaryButtonBlock();
}

void KesPopupWindowButton::performMouseDownTrackingHoverAction()
{
    if (m_mouseDownTrackingHoverBlock)
        m_mouseDownTrackingHoverBlock(this);
}

void KesPopupWindowButton::performOpenSubmenuExitAction()
{
    if (m_openSubmenuExitBlock)
        m_openSubmenuExitBlock(this);
}

void KesPopupWindowButton::performSubmenuToggleCloseAction()
{
    if (m_submenuToggleCloseBlock)
        m_submenuToggleCloseBlock(this);
}

void KesPopupWindowButton::handleMouseDown()
{
    // The delegate may delete the button while handling the press, and the block is a member of
    // it, so the block runs only if the button is still there.
    const QPointer<KesPopupWindowButton> self(this);
    if (const auto delegate = m_delegate.lock())
        delegate->popupButtonDidReceiveMouseDown(this);
    if (self && m_mouseDownBlock)
        m_mouseDownBlock(this);
}

bool KesPopupWindowButton::handleSecondaryClickToggleClose()
{
    // Both press paths ask this before requesting the secondary action. A true result ends the
    // press, so a second click on the same button closes its context submenu instead of requesting
    // it again.
    if (!m_submenuOpen || m_submenuRevealKind != RevealContextSubmenu || !m_submenuToggleCloseBlock)
        return false;
    m_submenuToggleCloseBlock(this);
    return true;
}

void KesPopupWindowButton::setActive(bool active)
{
    const auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (active) {
        // A button that does not accept selection leaves the delegate's current active button as
        // it was.
        if (m_acceptsActiveSelection)
            delegate->setActiveButton(this);
    } else if (delegate->activeButton() == this) {
        // Reached only by the button that is active. If B is active, A.setActive(false) changes
        // nothing, so a late deactivation cannot clear another button's selection.
        delegate->setActiveButton(nullptr);
    }
}

void KesPopupWindowButton::refreshMouseInsideForEntered(bool entered, QPointF globalPointer)
{
    // Without a native window the global position cannot be related to the button reliably, and a
    // hidden button must not gain hover.
    if (!isVisible() || !window()->windowHandle())
        return;
    const bool inside = visibleBounds().contains(mapFromGlobal(globalPointer));
    // Example: with the pointer inside and mouseInside false, a call with entered true goes on and
    // reports an enter, while one with entered false stops here. A second call with true also
    // stops, since mouseInside now agrees, so the delegate hears of the change once.
    if (inside != entered || inside == m_mouseInside)
        return;
    m_mouseInside = entered;
    if (const auto delegate = m_delegate.lock()) {
        if (entered)
            delegate->mouseEnteredButton(this);
        else
            delegate->mouseExitedButton(this);
    }
}

// After this the button has no Qt parent to delete it, so whoever removed it must keep or delete
// it. Hover is cleared without an exit call from here; the delegate is only asked to drop the
// button if it was the active one.
void KesPopupWindowButton::removeFromSuperview()
{
    hide();
    setParent(nullptr);
    m_mouseInside = false;
    setActive(false);
}

// Mouse
// ------------------------------------------------------------------------------------------------------

bool KesPopupWindowButton::trackingIgnored() const
{
    return XVDefaults::defaults().boolForKey(kSimulateTrackingLossKey);
}

void KesPopupWindowButton::mousePressEvent(QMouseEvent *event)
{
    // The inherited click tracking is not used: the delegate follows the rest of the click.
    event->accept();
    // Any button other than the left one takes the secondary path, the middle button included.
    if (event->button() == Qt::LeftButton)
        primaryMouseDown(event);
    else
        secondaryMouseDown(event);
}

// Order matters here: the delegate and mouse-down block come first, then the modifier check, then
// the primary action. A press with the modifier never falls through to the primary action, even
// when there is no secondary one.
void KesPopupWindowButton::primaryMouseDown(QMouseEvent *event)
{
    const QPointer<KesPopupWindowButton> self(this);
    handleMouseDown();
    if (!self)
        return;
    // The program's Control key is the Super key here (as it reads the keys the user holds).
    if (event->modifiers().testFlag(Qt::MetaModifier)) {
        if (handleSecondaryClickToggleClose())
            return;
        // Read before the delegate is called, because the delegate may reconfigure or delete the
        // button. The request is sent even without a secondary action; only the handover of the
        // click depends on it.
        const bool hadSecondaryAction = hasSecondaryAction();
        if (const auto delegate = m_delegate.lock())
            delegate->popupButtonDidRequestSecondaryAction(this);
        if (self && hadSecondaryAction)
            handOverClick(event, true);
        return;
    }
    // Comes after handleMouseDown and the secondary path, so a button with its primary action
    // turned off still reports presses and can still open its context submenu. An attention tip is
    // deliberately not tested: such a button still acts.
    if (!m_primaryActionEnabled)
        return;
    if (m_activatesPrimaryActionOnMouseDown) {
        // Activation precedes the action, so code run by the action already finds this button
        // active. The click is then handed over as performed, which tells the delegate that the
        // action has run.
        setActive(true);
        performPrimaryAction();
        if (self)
            handOverClick(event, true);
    } else {
        // Nothing has run yet: performed is false, and the delegate receives the press with the
        // action still outstanding.
        handOverClick(event, false);
    }
}

void KesPopupWindowButton::secondaryMouseDown(QMouseEvent *event)
{
    const QPointer<KesPopupWindowButton> self(this);
    handleMouseDown();
    if (!self || handleSecondaryClickToggleClose())
        return;
    // As in primaryMouseDown, this is taken before the call that may delete the button.
    const bool hadSecondaryAction = hasSecondaryAction();
    if (const auto delegate = m_delegate.lock())
        delegate->popupButtonDidRequestSecondaryAction(this);
    if (self && hadSecondaryAction)
        handOverClick(event, true);
}

void KesPopupWindowButton::handOverClick(QMouseEvent *event, bool performed)
{
    if (const auto delegate = m_delegate.lock())
        delegate->popupButton(this, event, performed);
}

void KesPopupWindowButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Accepted without calling the base class, so a release neither travels on to the parent
    // widget nor makes QAbstractButton emit clicked.
    event->accept();
}

void KesPopupWindowButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // Moves with a button held belong to a click in progress and are not reported as hover.
    if (event->buttons() != Qt::NoButton || trackingIgnored())
        return;
    if (const auto delegate = m_delegate.lock())
        delegate->mouseMovedInButton(this);
}

void KesPopupWindowButton::enterEvent(QEnterEvent *)
{
    if (trackingIgnored())
        return;
    // Set before the delegate is told, so a delegate reading mouseInside() sees the new value, and
    // a later refresh with the same result reports nothing twice.
    m_mouseInside = true;
    if (const auto delegate = m_delegate.lock())
        delegate->mouseEnteredButton(this);
}

void KesPopupWindowButton::leaveEvent(QEvent *)
{
    if (trackingIgnored())
        return;
    m_mouseInside = false;
    if (const auto delegate = m_delegate.lock())
        delegate->mouseExitedButton(this);
}

void KesPopupWindowButton::keyPressEvent(QKeyEvent *event)
{
    // Space and Return would click the button; the popup's keys belong to its controller.
    event->ignore();
}

// Accessibility
// ------------------------------------------------------------------------------------------------

void KesPopupWindowButton::updateAccessibilityTitleAndTip()
{
    // Recomputed from scratch each time, so a tip given through setTip lasts only until the next
    // change of title, icon, mode, layout name, action title, style or attention tip.
    m_tip = m_menuItemStyle
                ? QString()
                : resolvedTipForTitle(m_title, m_icon, m_presentationMode, m_layoutName, m_actionTitle);
    if (!m_attentionTip.isEmpty()) {
        // The reason comes under the name the tip would show, so the dimmed button still says what it is.
        const QString name = m_tip.isEmpty() && !m_menuItemStyle ? m_title : m_tip;
        // A bar button titled "Copy" with no resolved tip and the reason "No text" gets "Copy", a
        // line break, then "No text". A menu item gets "No text" alone, since its tip is always
        // empty at this point and its title is not used as a substitute.
        m_tip = name.isEmpty() ? m_attentionTip : name + QLatin1Char('\n') + m_attentionTip;
    }
    if (QAccessible::isActive()) {
        QAccessibleEvent name(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        QAccessibleEvent description(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
}

void KesPopupWindowButton::updateAccessibilitySubmenuState()
{
    m_accessibilityMenuButton = m_showsSubmenuIndicator;
    m_accessibilityHelp = m_showsSubmenuIndicator ? tr("Opens submenu") : QString();
    if (QAccessible::isActive()) {
        QAccessibleEvent help(this, QAccessible::HelpChanged);
        QAccessible::updateAccessibility(&help);
    }
}

bool KesPopupWindowButton::accessibilityPerformShowMenu()
{
    // False tells the caller that no menu action was run, so it can report the request as not
    // handled.
    if (!hasSecondaryAction())
        return false;
    performSecondaryAction();
    return true;
}

// Redraw triggers
// ----------------------------------------------------------------------------------------------

void KesPopupWindowButton::setNeedsDisplayForHighlight()
{
    updateStateLayers();
    // updateStateLayers returns early for empty bounds or a missing outline, before it chooses a
    // layer, so the choice is made again here for buttons that are drawn directly.
    updateStateLayerVisibility();
    update();
}

void KesPopupWindowButton::popupStyleDidChange()
{
    // Values such as the end padding are baked into the images, so a configuration change makes
    // all three stale.
    invalidateCachedStateLayers();
}

void KesPopupWindowButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange: // sent only when the state really changed
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        invalidateCachedStateLayers();
        break;
    default:
        break;
    }
}

bool KesPopupWindowButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // A new parent can mean another backdrop, and so another outline to clip to, as well as
        // another window to follow.
        invalidateCachedStateLayers();
        followWindowScreen();
        break;
    case QEvent::Show:
        // The native window may not exist yet when the parent is set, so the connection is tried
        // again once the button is shown.
        followWindowScreen();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void KesPopupWindowButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (event->size() != event->oldSize())
        invalidateCachedStateLayers();
}

void KesPopupWindowButton::moveEvent(QMoveEvent *event)
{
    QAbstractButton::moveEvent(event);
    // The bar's outline is clipped at the button's offset within it.
    if (event->pos() != event->oldPos())
        invalidateCachedStateLayers();
}

void KesPopupWindowButton::followWindowScreen()
{
    // Qt 6.4 sends no event when the device pixel ratio changes: a move to another screen is heard from
    // the window itself.
    QWindow *handle = window()->windowHandle();
    // The observed window is a QPointer: if that window was destroyed it reads null, so a new
    // window is still recognised as different and connected.
    if (handle == m_observedWindow)
        return;
    // Dropping the old connection first keeps a former window's screen changes from invalidating
    // this button. A default-constructed connection, as on the first call, is simply not
    // disconnected.
    disconnect(m_screenConnection);
    m_observedWindow = handle;
    if (handle)
        m_screenConnection =
            connect(handle, &QWindow::screenChanged, this, [this] { invalidateCachedStateLayers(); });
}

// State images
// -------------------------------------------------------------------------------------------------

void KesPopupWindowButton::setUpStateLayersIfNeeded()
{
    if (m_stateLayersSetUp)
        return;
    m_stateLayersSetUp = true;
    m_cachedStateLayersInvalid = true;
}

void KesPopupWindowButton::invalidateCachedStateLayers()
{
    // Only marks and schedules: a run of setters during configuration normally costs one rebuild
    // at the next paint. The old images stay in memory, but paintEvent does not use them while
    // this flag is set.
    m_cachedStateLayersInvalid = true;
    update();
}

double KesPopupWindowButton::stateLayerScale() const
{
    double scale = kFallbackScale;
    if (const QWindow *handle = window()->windowHandle())
        scale = handle->devicePixelRatio();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        scale = screen->devicePixelRatio();
    return std::max(1.0, scale);
}

void KesPopupWindowButton::updateStateLayers(double scale)
{
    setUpStateLayersIfNeeded();
    const KesPopupWindowBackgroundView *background = bgView();
    // Leaves the invalid flag as it is. For a button outside any backdrop it therefore stays set,
    // which is how paintEvent knows to draw directly.
    if (rect().isEmpty() || !background || background->maskPath().isEmpty())
        return;
    scale = std::max(1.0, scale);
    // The cached scale starts at 0 and the argument is at least 1, so the first successful call
    // always builds. Later a move from a scale of 1 to 1.5 rebuilds, while a repaint at 1.5 reuses
    // the images.
    if (scale != m_cachedStateLayerScale) {
        m_cachedStateLayerScale = scale;
        m_cachedStateLayersInvalid = true;
    }
    if (m_cachedStateLayersInvalid) {
        // No image combines highlight with an open submenu, because updateStateLayerVisibility
        // lets the highlight win. All three are built together, so one flag and one scale describe
        // the whole set.
        m_normalStateLayer = newStateImage(false, false, scale);
        m_highlightStateLayer = newStateImage(true, false, scale);
        m_submenuOpenStateLayer = newStateImage(false, true, scale);
        m_cachedStateLayersInvalid = false;
        ++m_stateImageBuildCount;
    }
    updateStateLayerVisibility();
}

void KesPopupWindowButton::updateStateLayerVisibility()
{
    // Highlight takes precedence over an open submenu, so a button with both shows the highlight
    // and falls back to the submenu look when it stops being active.
    StateLayer visible = StateLayer::Normal;
    if (drawsHighlight())
        visible = StateLayer::Highlight;
    else if (m_submenuOpen)
        visible = StateLayer::SubmenuOpen;
    if (visible == m_visibleStateLayer)
        return;
    m_visibleStateLayer = visible;
    update();
}

QImage KesPopupWindowButton::stateLayerImage(StateLayer layer) const
{
    switch (layer) {
    case StateLayer::Normal:
        return m_normalStateLayer;
    case StateLayer::Highlight:
        return m_highlightStateLayer;
    case StateLayer::SubmenuOpen:
        return m_submenuOpenStateLayer;
    case StateLayer::None:
        break;
    }
    // A null image makes paintEvent draw the button directly.
    return {};
}

QImage KesPopupWindowButton::newStateImage(bool highlighted, bool submenuOpen, double scale) const
{
    // Rounded up so that no fraction of a pixel is cut off: 33 logical pixels at 1.5 are 49.5,
    // giving 50. The minimum of 1 keeps the image valid, since a QImage of zero width or height is
    // null and cannot be painted on.
    const int w = std::max(1, static_cast<int>(std::ceil(width() * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(height() * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is created, so that drawing uses logical coordinates as on
    // the widget itself.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, so without this the parts the drawing leaves free
    // would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    drawState(painter, highlighted, submenuOpen);
    return image;
}

QMarginsF KesPopupWindowButton::barContentInsets() const
{
    const double padding = KesPopupConfig::segmentEndPadding();
    // A button alone in its segment gets padding on both sides, one in the middle none.
    return QMarginsF(m_leftmost ? padding : 0, 0, m_rightmost ? padding : 0, 0);
}

void KesPopupWindowButton::drawState(QPainter &painter, bool highlighted, bool submenuOpen) const
{
    // Any one of the three dims the drawing, though they act differently: an attention tip changes
    // the look and tip but does not stop a press.
    const bool disabled = !isEnabled() || !m_primaryActionEnabled || !m_attentionTip.isEmpty();
    const QRectF bounds = rect();
    if (m_menuItemStyle) {
        drawMenuItemBounds(painter, bounds, disabled, highlighted, submenuOpen, m_icon, m_menuItemIconColumn,
                           m_menuItemTrailingInset, m_itemColor, m_title, m_showsSubmenuIndicator);
        return;
    }
    QPainterPath boundary;
    QPointF offset;
    if (KesPopupWindowBackgroundView *background = bgView()) {
        boundary = background->maskPath();
        // The outline is in the backdrop's coordinates, so the button's origin there is needed to
        // place it: a button 40 pixels from the backdrop's left edge gets an offset of 40. That
        // ties each image to the button's position, hence the invalidation in moveEvent. mapTo
        // requires an ancestor, which bgView guarantees.
        offset = QPointF(mapTo(background, QPoint(0, 0)));
    }
    // Navigation buttons draw from their role and page indicator title, not from icon and title.
    // The submenu state is not passed to them, so their normal and submenu-open images look alike.
    if (usesNavigationButtonGeometry())
        drawNavigationBounds(painter, bounds, boundary, offset, disabled, highlighted, m_role,
                             m_pageIndicatorTitle, m_leftmost, m_rightmost);
    else
        drawBounds(painter, bounds, boundary, offset, disabled, highlighted, submenuOpen, m_icon, m_itemColor,
                   m_title, m_presentationMode, barContentInsets(), m_showsSubmenuIndicator);
}

void KesPopupWindowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The scale of the device really painted on: the window's backing store, or an image a test or the
    // settings preview renders into.
    const QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const double scale = std::max(1.0, device ? device->devicePixelRatio() : stateLayerScale());
    updateStateLayers(scale);
    updateStateLayerVisibility();
    const QImage image = m_cachedStateLayersInvalid ? QImage() : stateLayerImage(m_visibleStateLayer);
    // The image is used only when its scale equals the device's, so it is painted pixel for pixel
    // and never resampled.
    if (!image.isNull() && image.devicePixelRatio() == scale) {
        painter.drawImage(QPointF(0, 0), image);
        return;
    }
    // No backdrop outline to clip to (a button outside any bar): drawn directly.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const bool highlighted = drawsHighlight();
    // Keeps the same precedence as the cached images: with a highlight, the open submenu is not
    // drawn.
    drawState(painter, highlighted, m_submenuOpen && !highlighted);
}
