/*
 * Places a small window beside an anchor rectangle, shows it, and ends it by one of several
 * routes. showRelativeToRect notes the focused widget, computes the frame and shows the window.
 * Escape, a click in the settings window, a close event, a hide and the destructor lead to
 * didClose, where m_closed lets the focus return and the handler run once. A popover therefore
 * serves for one showing.
 */
#include "Kes/actionspane/KesPrefsPopover.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kGapPx = 4;

Qt::WindowFlags flagsForStyle(KesPrefsPopover::Style style)
{
    if (style == KesPrefsPopover::Style::Popup)
        return Qt::Popup;
    return Qt::Tool | Qt::FramelessWindowHint;
}

} // namespace

KesPrefsPopover::KesPrefsPopover(Style style, QWidget *content, QWidget *anchorView)
    : QWidget(anchorView ? anchorView->window() : nullptr, flagsForStyle(style)), m_style(style),
      m_content(content), m_anchorView(anchorView),
      m_settingsWindow(anchorView ? anchorView->window() : nullptr)
{
    // close() also schedules deletion, so a holder must not rely on a plain pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("KesPrefsPopover"));
    auto *layout = new QVBoxLayout(this);
    // The one-pixel margin leaves room for the line paintEvent draws around the content.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setAutoFillBackground(true);
    // A tool window closes on a click anywhere in the settings window, as a popup would.
    if (m_style == Style::Tool)
        qApp->installEventFilter(this);
}

KesPrefsPopover::~KesPrefsPopover()
{
    if (m_style == Style::Tool)
        qApp->removeEventFilter(this);
    // Covers deletion without a close, as when the parent window goes; after an earlier close it
    // returns at once.
    didClose();
}

// An anchor at (100, 200) sized 40x20 and a 200x100 popover give x = 100 + 20 - 100 = 20 and above
// = 200 - 4 - 100 = 96. With the anchor at y = 50, above is -54, so on a screen starting at 0 the
// popover goes below, at 74.
QRect KesPrefsPopover::frameForAnchorRect(const QRect &anchor, const QSize &size, const QRect &screen)
{
    int x = anchor.left() + anchor.width() / 2 - size.width() / 2;
    // The inner max keeps the bounds in order for std::clamp when the popover is wider than the
    // screen; it then starts at the left edge.
    if (!screen.isEmpty())
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int above = anchor.top() - kGapPx - size.height();
    const int below = anchor.bottom() + 1 + kGapPx;
    const bool fitsAbove = screen.isEmpty() || above >= screen.top();
    return QRect(QPoint(x, fitsAbove ? above : below), size);
}

void KesPrefsPopover::showRelativeToRect(const QRect &rect)
{
    // Must be read before the window is shown and activated, which moves the focus.
    m_focusBefore = QApplication::focusWidget();
    adjustSize();
    QRect anchor = rect;
    QRect screen;
    if (m_anchorView) {
        anchor = QRect(m_anchorView->mapToGlobal(rect.topLeft()), rect.size());
        if (QScreen *at = m_anchorView->screen())
            screen = at->availableGeometry();
    }
    setGeometry(frameForAnchorRect(anchor, sizeHint(), screen));
    // winId() creates the native window; before that windowHandle() would be null.
    if (m_style == Style::Tool && m_settingsWindow) {
        // Transient for the settings window: kept above it by the window manager, never a taskbar entry.
        winId();
        if (QWindow *handle = windowHandle())
            handle->setTransientParent(m_settingsWindow->windowHandle());
    }
    show();
    raise();
    activateWindow();
}

void KesPrefsPopover::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Without a window frame, a thin line sets the popover off the window below it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void KesPrefsPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KesPrefsPopover::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application; a click inside the popover has another window() and
    // passes.
    if (event->type() == QEvent::MouseButtonPress && m_settingsWindow && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == m_settingsWindow)
            close();
    }
    return QWidget::eventFilter(watched, event);
}

void KesPrefsPopover::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    didClose();
}

void KesPrefsPopover::hideEvent(QHideEvent *event)
{
    // A popup hides itself on an outside click without a close event.
    QWidget::hideEvent(event);
    // Minimising can send a hide event while isVisible() stays true; that does not end the
    // popover.
    if (!isVisible())
        didClose();
}

void KesPrefsPopover::didClose()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_focusBefore && m_focusBefore->isVisible()) {
        if (QWidget *window = m_focusBefore->window())
            window->activateWindow();
        m_focusBefore->setFocus(Qt::PopupFocusReason);
    }
    if (m_closeHandler) {
        // The handler is moved to a local so it outlives the call even if it replaces the stored
        // one.
        const std::function<void()> handler = std::move(m_closeHandler);
        m_closeHandler = nullptr;
        handler();
    }
}
