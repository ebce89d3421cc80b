/*
 * Builds a scrolling menu from a scroll area with its own bars switched off and a separate overlay
 * scroll bar on top. The area's hidden vertical bar holds the real offset; the overlay mirrors its
 * range and value and can drive it in turn. Every change of the hidden bar's value ends in
 * clipViewBoundsDidChange(), which shows the overlay and calls the scroll callback. layoutMenu()
 * refits everything to the current size, and must run after each size change, whether from a
 * resize event or from setFrame() on a hidden menu.
 */
#include "Kes/popup/KesPopupWindowMenuView.h"

#include "Kes/popup/KesAppearance.h"
#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/KesPopupWindowMenuDocumentView.h"

#include <QFrame>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Qt's scroll bars count whole steps; a menu scrolls in whole points.
int wholePoints(double value)
{
    // Halves round away from zero: 100.5 gives 101.
    return static_cast<int>(std::round(value));
}

} // namespace

KesPopupWindowMenuView::KesPopupWindowMenuView(const QSizeF &contentSize, QWidget *parent)
    : QWidget(parent), m_naturalWidth(contentSize.width()), m_naturalHeight(contentSize.height())
{
    setAttribute(Qt::WA_NoSystemBackground);
    // The widget is still hidden, so Qt holds the resize event back until it is shown. That
    // matters because layoutMenu() needs the children created below.
    resize(wholePoints(contentSize.width()), wholePoints(contentSize.height()));

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The document view keeps the size layoutMenu() gives it. Were it fitted to the viewport,
    // there would be nothing to scroll.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area keeps scrolling by wheel and by its own (hidden) bar; the overlay shows the position.
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setAttribute(Qt::WA_NoSystemBackground);
    m_scrollView->viewport()->setAttribute(Qt::WA_NoSystemBackground);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setAutoFillBackground(false);
    m_scrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));

    m_documentView = new KesPopupWindowMenuDocumentView;
    m_documentView->setGeometry(0, 0, wholePoints(contentSize.width()), wholePoints(contentSize.height()));
    // The scroll area takes ownership of the document view here, and setWidget() also turns on its
    // background filling, so the next line has to come after it.
    m_scrollView->setWidget(m_documentView);
    m_documentView->setAutoFillBackground(false);

    // A child of the menu and not of the scroll area, so it can lie over the items without taking
    // width from them.
    m_scroller = new QScrollBar(Qt::Vertical, this);
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_scroller->hide();
    m_scrollerHideTimer.setSingleShot(true);
    m_scrollerHideTimer.setInterval(kScrollerShowMs);
    connect(&m_scrollerHideTimer, &QTimer::timeout, m_scroller, &QWidget::hide);

    QScrollBar *bar = m_scrollView->verticalScrollBar();
    // The two bars set each other's value, and m_syncing stops the echo. Dragging the overlay to
    // 40 sets the flag and moves the hidden bar to 40; this handler then skips writing back but
    // still reports the scroll.
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncing) {
            m_syncing = true;
            m_scroller->setValue(value);
            m_syncing = false;
        }
        clipViewBoundsDidChange();
    });
    connect(bar, &QScrollBar::rangeChanged, m_scroller, &QScrollBar::setRange);
    connect(m_scroller, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_syncing)
            return;
        m_syncing = true;
        m_scrollView->verticalScrollBar()->setValue(value);
        m_syncing = false;
    });
    m_configObservation =
        platform::NotificationObservation(KesPopupConfigDidChangeNotification, nullptr,
                                          [this](const platform::Notification &) { popupStyleDidChange(); });
    // Needed here because the resize above brings no resize event while the menu is hidden.
    layoutMenu();
}

KesPopupWindowMenuView::~KesPopupWindowMenuView() = default;

QColor KesPopupWindowMenuView::separatorColor()
{
    QColor color = KesPopupConfig::foregroundColor();
    color.setAlphaF(0.18f);
    return color;
}

void KesPopupWindowMenuView::popupStyleDidChange()
{
    // Only direct children with the separator name are touched, so frames inside the items keep
    // their colours.
    const auto lines =
        m_documentView->findChildren<QFrame *>(separatorObjectName(), Qt::FindDirectChildrenOnly);
    for (QFrame *line : lines) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, separatorColor());
        line->setPalette(palette);
    }
    updateScrollerStyle();
}

void KesPopupWindowMenuView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutMenu();
}

void KesPopupWindowMenuView::setFrame(const QRectF &frame)
{
    const QRect whole(wholePoints(frame.x()), wholePoints(frame.y()), wholePoints(frame.width()),
                      wholePoints(frame.height()));
    // Compared before setGeometry(), after which both sizes would be equal.
    const bool resized = whole.size() != size();
    setGeometry(whole);
    // A shown widget laid itself out in its resize event already.
    if (!resized || !isVisible())
        layoutMenu();
}

void KesPopupWindowMenuView::layoutMenu()
{
    const QRect bounds = rect();
    m_scrollView->setGeometry(bounds);
    // The width follows the menu while the height stays natural; the part that exceeds the menu's
    // height is what scrolls.
    m_documentView->resize(bounds.width(), wholePoints(m_naturalHeight));
    // Before any offset is re-clamped: the bar's range follows the document and the viewport.
    // The clip view is the whole menu: no frame, no scroll bars of the area's own.
    m_scrollView->verticalScrollBar()->setRange(0,
                                                std::max(0, wholePoints(m_naturalHeight) - bounds.height()));
    m_scrollView->verticalScrollBar()->setPageStep(std::max(1, bounds.height()));
    m_scrollView->verticalScrollBar()->setSingleStep(
        std::max(1, wholePoints(KesPopupWindowButton::menuItemHeight())));
    m_scroller->setPageStep(m_scrollView->verticalScrollBar()->pageStep());

    // A menu 208 wide with a natural width of 200 gives 8: items are stretched to 208 and told to
    // keep the last 8 points free.
    const double trailingInset = std::max(0.0, bounds.width() - m_naturalWidth);
    const auto items = m_documentView->findChildren<KesPopupWindowButton *>(Qt::FindDirectChildrenOnly);
    for (KesPopupWindowButton *item : items) {
        // Only the width changes; the vertical positions and heights set by whoever placed the
        // items stay.
        QRect frame = item->geometry();
        frame.setWidth(bounds.width());
        item->setGeometry(frame);
        item->setMenuItemTrailingInset(trailingInset);
    }

    // Clear of the rounded corners at top and bottom, one point from the right edge.
    const int endInset = wholePoints(KesPopupConfig::cornerRadius() * 0.5);
    // With a menu 208 by 300 and a corner radius of 12, the inset is 6 and the bar sits at x 199,
    // 8 wide and 288 high. The height never goes below zero in a very low menu.
    m_scroller->setGeometry(bounds.width() - 1 - kScrollerWidthPoints, endInset, kScrollerWidthPoints,
                            std::max(0, bounds.height() - 2 * endInset));
    // Also colours separators added since the last layout.
    popupStyleDidChange();
    if (!scrolls())
        m_scroller->hide();

    setScrollOffset(scrollOffset());
}

void KesPopupWindowMenuView::updateScrollerStyle()
{
    const KesAppearanceName appearance = KesPopupConfig::popupAppearance();
    // A light knob on a dark menu and a dark one on a light menu, at half strength.
    const QString knob = KesAppearance::isDarkAppearance(appearance) ? QStringLiteral("rgba(255,255,255,128)")
                                                                     : QStringLiteral("rgba(0,0,0,128)");
    // The knob is 8 points wide less a margin of 1 on each side, so 6; a radius of 3 rounds its
    // ends fully.
    const int radius = kScrollerWidthPoints / 2 - 1;
    m_scroller->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 16px;"
                       " margin: 1px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(kScrollerWidthPoints)
            .arg(knob)
            .arg(radius));
}

bool KesPopupWindowMenuView::scrolls() const
{
    return m_naturalHeight > height();
}

double KesPopupWindowMenuView::maxScrollOffset() const
{
    return std::max(0.0, m_naturalHeight - height());
}

double KesPopupWindowMenuView::scrollOffset() const
{
    return m_scrollView->verticalScrollBar()->value();
}

void KesPopupWindowMenuView::setScrollOffset(double offset)
{
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(offset))
        return;
    // With a natural height of 500 in a menu 300 high the limit is 200, so 350 becomes 200 and -5
    // becomes 0.
    const double value = std::round(std::clamp(offset, 0.0, maxScrollOffset()));
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    if (value == bar->value())
        return;
    bar->setValue(static_cast<int>(value));
}

void KesPopupWindowMenuView::flashScrollBar()
{
    if (scrolls())
        showScrollerForAMoment();
}

bool KesPopupWindowMenuView::scrollerVisible() const
{
    // Asks whether the bar itself was hidden, so the answer holds even while the whole menu is not
    // on screen.
    return !m_scroller->isHidden();
}

void KesPopupWindowMenuView::showScrollerForAMoment()
{
    m_scroller->show();
    m_scroller->raise();
    // Starting a running timer restarts it, so the bar hides one full interval after the last
    // scroll.
    m_scrollerHideTimer.start();
}

// Runs synchronously inside the hidden bar's value change, so the callback already reads the new
// offset.
void KesPopupWindowMenuView::clipViewBoundsDidChange()
{
    if (scrolls())
        showScrollerForAMoment();
    if (m_didScroll)
        m_didScroll(this);
}
