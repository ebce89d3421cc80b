#include "Kes/popup/KesPopupWindow.h"

#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/KesPopupWindowContentView.h"
#include "Kes/popup/KesPopupWindowMenuDocumentView.h"
#include "Kes/popup/KesPopupWindowMenuView.h"
#include "Kes/popup/XVPopupWindowDelegate.h"
#include "Platform/display/X11Display.h"
#include "Platform/compositor/Compositor.h"
#include "Platform/windowshape/WindowShape.h"
#include "Platform/inputshape/InputShape.h"
#include "XVKit/XVAdditions.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPrewarmedBackgroundViews = 3;
constexpr double kCascadeGapPoints = 3;
constexpr double kScrollerRoomPoints = 12;
constexpr double kSeparatorAdvancePoints = 9;
constexpr double kSeparatorOffsetPoints = 4;
constexpr double kSeparatorInsetPoints = 12;
// A dropdown that scrolls still shows this many items.
constexpr qsizetype kMinimumMenuItems = 2;

// Halves away from zero, as all popup drawing rounds.
int whole(double value)
{
    return static_cast<int>(std::round(value));
}

QRect wholeRect(const QRectF &rect)
{
    return QRect(whole(rect.x()), whole(rect.y()), whole(rect.width()), whole(rect.height()));
}

// Rectangles in the popup's coordinates: y is the bottom edge.
double topOf(const QRectF &rect)
{
    return rect.y() + rect.height();
}

double rightOf(const QRectF &rect)
{
    return rect.x() + rect.width();
}

QRectF unionOf(const QRectF &a, const QRectF &b)
{
    const double x = std::min(a.x(), b.x());
    const double y = std::min(a.y(), b.y());
    return QRectF(x, y, std::max(rightOf(a), rightOf(b)) - x, std::max(topOf(a), topOf(b)) - y);
}

double anchorX(const KesPopupWindowButtonRow::Ptr &layout)
{
    if (!layout)
        return 0;
    const QRectF anchor = layout->sourceAnchor();
    switch (layout->anchorKind()) {
    case KesPopupWindowButtonRow::AnchorLeftEdge:
        return anchor.x();
    case KesPopupWindowButtonRow::AnchorRightEdge:
        return rightOf(anchor);
    default:
        return anchor.x() + anchor.width() * 0.5;
    }
}

} // namespace

KesPopupWindow::KesPopupWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Before the native window exists, so that it gets a visual with alpha.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Kestrix Popup"));
    XVAdditions::setAlphaValue(this, 0);

    m_contentView = new KesPopupWindowContentView(this);
    m_contentView->setGeometry(0, 0, 0, 0);

    m_grabRetryTimer.setInterval(kKeyboardGrabRetryStepMs);
    connect(&m_grabRetryTimer, &QTimer::timeout, this, [this] { tryKeyboardGrab(); });

    m_inputShape = platform::InputShape::shared();
    m_compositor = platform::Compositor::shared();
    m_compositorToken = m_compositor->addObserver([this] { compositorDidChange(); });
    prewarmSegmentBackgroundViews();
}

KesPopupWindow::~KesPopupWindow()
{
    releaseKeyboardGrab();
    m_compositor->removeObserver(m_compositorToken);
    // The buttons belong to their makers: they leave with the backdrops' contents, not with the window.
    for (KesPopupWindowBackgroundView *view : std::as_const(m_segmentBackgroundViews))
        emptyBackgroundView(view, true);
}

QRectF KesPopupWindow::extendedFrame() const
{
    std::lock_guard<std::mutex> lock(m_extendedFrameMutex);
    return m_extendedFrame;
}

void KesPopupWindow::setExtendedFrame(const QRectF &frame)
{
    std::lock_guard<std::mutex> lock(m_extendedFrameMutex);
    m_extendedFrame = frame;
}

void KesPopupWindow::setVisibleFrameProvider(VisibleFrameProvider provider)
{
    m_visibleFrameProvider = std::move(provider);
}

// Rows ------------------------------------------------------------------------------------------------------

void KesPopupWindow::resetRowStackLayout()
{
    m_visibleRowScreenFrames.clear();
    m_visibleArrangedRows.clear();
    m_menuScrollOffsets.clear();
}

void KesPopupWindow::preparePopupWithButtonRows(const QList<KesPopupWindowButtonRow::Ptr> &rows,
                                                QPointF pointerLocation, qint32 preferredPointerSide)
{
    preparePopupWithButtonRows(rows, pointerLocation, preferredPointerSide, HorizontalAnchor{});
}

void KesPopupWindow::preparePopupWithButtonRows(const QList<KesPopupWindowButtonRow::Ptr> &rows,
                                                QPointF pointerLocation, qint32 preferredPointerSide,
                                                HorizontalAnchor anchor)
{
    if (rows.isEmpty())
        return;
    resetReusableSegmentViews();
    QList<KesPopupWindowArrangedRow::Ptr> arranged;
    QSet<QString> identifiers;
    for (const KesPopupWindowButtonRow::Ptr &row : rows) {
        arranged.append(arrangeButtonRow(row));
        if (row && !row->identifier().isEmpty())
            identifiers.insert(row->identifier());
    }
    for (auto it = m_menuScrollOffsets.begin(); it != m_menuScrollOffsets.end();) {
        if (identifiers.contains(it.key()))
            ++it;
        else
            it = m_menuScrollOffsets.erase(it);
    }
    m_visibleArrangedRows = arranged;
    updateGeometryForArrangedRows(m_visibleArrangedRows, pointerLocation, preferredPointerSide, anchor);
}

void KesPopupWindow::appendPopupButtonRow(const KesPopupWindowButtonRow::Ptr &row, QPointF pointerLocation,
                                          qint32 preferredPointerSide)
{
    m_visibleArrangedRows.append(arrangeButtonRow(row));
    updateGeometryForArrangedRows(m_visibleArrangedRows, pointerLocation, preferredPointerSide,
                                  HorizontalAnchor{});
}

bool KesPopupWindow::removeLastPopupButtonRow(QPointF pointerLocation, qint32 preferredPointerSide)
{
    if (m_visibleArrangedRows.size() < 2)
        return false;
    const KesPopupWindowArrangedRow::Ptr last = m_visibleArrangedRows.last();
    for (KesPopupWindowBackgroundView *view : last->backgroundViews)
        emptyBackgroundView(view, false);
    const qsizetype count = last->backgroundViews.size();
    m_nextSegmentBackgroundViewIndex =
        m_nextSegmentBackgroundViewIndex < count ? 0 : m_nextSegmentBackgroundViewIndex - count;
    if (!last->identifier().isEmpty())
        m_menuScrollOffsets.remove(last->identifier());
    m_visibleArrangedRows.removeLast();
    updateGeometryForArrangedRows(m_visibleArrangedRows, pointerLocation, preferredPointerSide,
                                  HorizontalAnchor{});
    return true;
}

// Geometry --------------------------------------------------------------------------------------------------

void KesPopupWindow::updateGeometryForArrangedRows(const QList<KesPopupWindowArrangedRow::Ptr> &rows,
                                                   QPointF pointerLocation, qint32 pointerSide,
                                                   HorizontalAnchor anchor)
{
    if (rows.isEmpty())
        return;
    const QRectF safeRect = safeRectForArrangedRows(rows, pointerLocation);
    QList<QRectF> frames;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const KesPopupWindowArrangedRow::Ptr previous = i > 0 ? rows[i - 1] : nullptr;
        const QRectF previousFrame = i > 0 ? frames[i - 1] : QRectF();
        frames.append(roundFrameOrigin(frameForArrangedRow(rows[i], i, previous, previousFrame,
                                                           pointerLocation, pointerSide, anchor, safeRect)));
    }
    QRectF frame = frames.first();
    for (const QRectF &rowFrame : frames)
        frame = unionOf(frame, rowFrame);

    // Child rows and menus that ran below the available area push the whole stack up, never down.
    if (rows.size() >= 2 && safeRect.y() > frame.y()) {
        const double dy = safeRect.y() - frame.y();
        for (QRectF &rowFrame : frames)
            rowFrame.translate(0, dy);
        frame.translate(0, dy);
    }

    QHash<QString, QRectF> screenFrames;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // In the content view y grows downwards from the union's top edge.
        positionArrangedRow(rows[i], QPointF(frames[i].x() - frame.x(), topOf(frame) - topOf(frames[i])));
        const QString identifier = rows[i]->identifier();
        if (!identifier.isEmpty())
            screenFrames.insert(identifier, frames[i]);
    }
    m_visibleRowScreenFrames = screenFrames;

    setExtendedFrame(rows.size() == 1 ? extendFrame(frame, pointerLocation) : frame);
    m_popupFrame = frame;
    applyWindowFrame();
    updateWindowShape();
    revealArrangedRows(rows);
    updateInputShape();
    m_contentView->update();
}

int KesPopupWindow::shadowMargin() const
{
    return m_compositor->isRunning() ? KesPopupShadow::kMarginPoints : 0;
}

void KesPopupWindow::applyWindowFrame()
{
    // The rows keep their place on screen; the window reaches the shadow margin beyond them.
    const int margin = shadowMargin();
    setGeometry(
        wholeRect(KesPopupScreens::toGlobal(m_popupFrame)).adjusted(-margin, -margin, margin, margin));
    m_contentView->setGeometry(margin, margin, whole(m_popupFrame.width()), whole(m_popupFrame.height()));
}

void KesPopupWindow::compositorDidChange()
{
    if (!m_popupFrame.isEmpty())
        applyWindowFrame();
    updateWindowShape();
    updateInputShape(); // the rows moved by the shadow margin inside the window
    update();
}

void KesPopupWindow::paintEvent(QPaintEvent *)
{
    if (!m_compositor->isRunning())
        return;
    QList<QRect> frames;
    for (const KesPopupWindowArrangedRow::Ptr &row : std::as_const(m_visibleArrangedRows)) {
        for (const KesPopupWindowBackgroundView *view : std::as_const(row->backgroundViews))
            frames.append(QRect(view->mapTo(this, QPoint(0, 0)), view->size()));
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_shadow.imageForFrames(frames, size(), devicePixelRatioF()));
}

void KesPopupWindow::revealArrangedRows(const QList<KesPopupWindowArrangedRow::Ptr> &rows)
{
    // Only now, with every row and the window in place: Qt sends a widget that appears under the pointer
    // an enter event at once, and one shown while it was still being arranged (at the content view's
    // corner, over the bar) took the hover from the bar and changed the rows in the middle of this layout.
    for (const KesPopupWindowArrangedRow::Ptr &row : rows) {
        for (KesPopupWindowBackgroundView *view : std::as_const(row->backgroundViews))
            view->show();
    }
}

QRectF KesPopupWindow::frameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row, qsizetype index,
                                           const KesPopupWindowArrangedRow::Ptr &previousRow,
                                           const QRectF &previousFrame, QPointF pointerLocation,
                                           qint32 pointerSide, HorizontalAnchor anchor,
                                           const QRectF &safeRect) const
{
    if (index > 0 && row->vertical)
        return dropdownFrameForArrangedRow(row, previousRow, previousFrame, safeRect);
    const QString identifier = row->identifier();
    const auto saved = identifier.isEmpty() ? m_visibleRowScreenFrames.constEnd()
                                            : m_visibleRowScreenFrames.constFind(identifier);
    if (saved != m_visibleRowScreenFrames.constEnd()) {
        if (row->layout && row->layout->preservesExistingFrame())
            return QRectF(saved->x(), saved->y(), row->width, row->height);
        // A row rebuilt for the next overflow page keeps its height on screen and puts its continuation
        // button where the pressed one was.
        const double x = clampOrigin(anchorX(row->layout) - row->alignmentOffset, row->width, safeRect.x(),
                                     rightOf(safeRect));
        return QRectF(x, saved->y(), row->width, row->height);
    }
    if (index > 0)
        return childFrameForArrangedRow(row, previousFrame, safeRect);
    return rootFrameForArrangedRow(row, pointerLocation, pointerSide, anchor, safeRect);
}

QRectF KesPopupWindow::rootFrameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row,
                                               QPointF pointerLocation, qint32 pointerSide,
                                               HorizontalAnchor anchor, const QRectF &safeRect) const
{
    const double w = row->width;
    // The root row is always a bar.
    const double h = KesPopupConfig::barHeight();
    const QList<KesPopupWindowButton *> buttons =
        row->layout ? row->layout->buttons() : QList<KesPopupWindowButton *>();
    const double preferredH = hOffsetForButtons(buttons, w, pointerLocation, anchor);
    const double preferredV = vOffsetForPointerSide(pointerSide);
    const double hOffset =
        constrainedOffsetForBoxSide(w, pointerLocation.x(), safeRect.x(), rightOf(safeRect), preferredH);
    const double vOffset =
        constrainedOffsetForBoxSide(h, pointerLocation.y(), safeRect.y(), topOf(safeRect), preferredV);
    return QRectF(pointerLocation.x() - hOffset, pointerLocation.y() - vOffset, w, h);
}

QRectF KesPopupWindow::childFrameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row,
                                                const QRectF &previousFrame, const QRectF &safeRect)
{
    const double barHeight = KesPopupConfig::barHeight();
    const double y = previousFrame.y() - (barHeight + KesPopupConfig::segmentGap());
    const double x =
        clampOrigin(anchorX(row->layout) - row->alignmentOffset, row->width, safeRect.x(), rightOf(safeRect));
    return QRectF(x, y, row->width, barHeight);
}

QRectF KesPopupWindow::dropdownFrameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row,
                                                   const KesPopupWindowArrangedRow::Ptr &previousRow,
                                                   const QRectF &previousFrame, const QRectF &safeRect)
{
    const QRectF a = row->layout ? row->layout->sourceAnchor() : QRectF();
    const double n = row->naturalHeight;
    const QRectF &p = previousFrame;
    const QRectF &s = safeRect;
    const double g = KesPopupConfig::segmentGap();
    const auto widthFor = [&row, n](double height) {
        return height < n ? row->naturalWidth + kScrollerRoomPoints : row->naturalWidth;
    };

    double x = 0;
    double y = 0;
    double h = 0;
    double w = 0;
    if (previousRow && previousRow->vertical) {
        // Cascading sideways from a menu item: the first item lines up with the source item.
        h = dropdownHeightForRow(row, s.height());
        w = widthFor(h);
        x = rightOf(p) + kCascadeGapPoints;
        if (x + w > rightOf(s))
            x = p.x() - kCascadeGapPoints - w;
        y = clampOrigin(topOf(a) + KesPopupConfig::highlightInset() - h, h, s.y(), topOf(s));
    } else {
        const double roomBelow = p.y() - g - s.y();
        bool above = false;
        double room = roomBelow;
        if (roomBelow < n) {
            const double roomAbove = topOf(s) - topOf(p) - g;
            if (roomAbove > roomBelow || roomAbove >= n) {
                above = true;
                room = roomAbove;
            }
        }
        h = dropdownHeightForRow(row, room);
        w = widthFor(h);
        y = above ? topOf(p) + g : p.y() - g - h;
        x = a.x();
    }
    x = clampOrigin(x, w, s.x(), rightOf(s));
    row->width = w;
    row->height = h;
    row->backgroundLocalFrameValues = {QRectF(0, 0, w, h)};
    return QRectF(x, y, w, h);
}

double KesPopupWindow::dropdownHeightForRow(const KesPopupWindowArrangedRow::Ptr &row, double room)
{
    const double n = row->naturalHeight;
    if (n <= room)
        return n;
    double kept = 0;
    for (qsizetype i = 0; i < row->lineBottoms.size(); ++i) {
        const double bottom = row->lineBottoms[i];
        if (bottom > room && i >= kMinimumMenuItems)
            break;
        kept = bottom;
    }
    return kept > 0 ? kept : std::floor(room);
}

QRectF KesPopupWindow::safeRectForArrangedRows(const QList<KesPopupWindowArrangedRow::Ptr> &rows,
                                               QPointF pointerLocation) const
{
    const auto visibleFrame = [this](QPointF point) {
        return m_visibleFrameProvider ? m_visibleFrameProvider(point)
                                      : KesPopupScreens::visibleFrameForPoint(point);
    };
    // Once the popup is on a screen it stays there while its rows change.
    for (const KesPopupWindowArrangedRow::Ptr &row : rows) {
        const QString identifier = row->identifier();
        const auto saved = identifier.isEmpty() ? m_visibleRowScreenFrames.constEnd()
                                                : m_visibleRowScreenFrames.constFind(identifier);
        if (saved == m_visibleRowScreenFrames.constEnd())
            continue;
        const QRectF frame = visibleFrame(saved->center());
        if (!frame.isEmpty())
            return frame;
    }
    return visibleFrame(pointerLocation);
}

void KesPopupWindow::positionArrangedRow(const KesPopupWindowArrangedRow::Ptr &row, QPointF contentOrigin)
{
    for (qsizetype i = 0; i < row->backgroundViews.size() && i < row->backgroundLocalFrameValues.size(); ++i)
        row->backgroundViews[i]->setGeometry(
            wholeRect(row->backgroundLocalFrameValues[i].translated(contentOrigin)));
    KesPopupWindowMenuView *menu = row->menuView;
    if (!menu)
        return;
    menu->setFrame(QRectF(0, 0, row->width, row->height));
    if (menu->restoredScrollOffset())
        return;
    const QString identifier = row->identifier();
    const auto saved = m_menuScrollOffsets.constFind(identifier);
    if (!identifier.isEmpty() && saved != m_menuScrollOffsets.constEnd())
        menu->setScrollOffset(*saved);
    menu->setRestoredScrollOffset(true);
    menu->flashScrollBar();
}

double KesPopupWindow::hOffsetForButtons(const QList<KesPopupWindowButton *> &buttons, double boxWidth,
                                         QPointF pointerLocation, HorizontalAnchor anchor)
{
    if (anchor.kind == 1)
        return pointerLocation.x() - anchor.value;
    if (anchor.kind == 2)
        return pointerLocation.x() - (anchor.value - boxWidth);
    for (const KesPopupWindowButton *button : buttons) {
        if (button->primaryButton())
            return horizontalCenterOffsetForButton(button);
    }
    return std::floor(boxWidth * 0.5);
}

double KesPopupWindow::vOffsetForPointerSide(qint32 side)
{
    if (side != PointerSideAbove)
        return KesPopupConfig::barHeight() + KesPopupConfig::pointerDistance();
    return -KesPopupConfig::pointerDistance();
}

double KesPopupWindow::constrainedOffsetForBoxSide(double side, double point, double min, double max,
                                                   double preferredOffset)
{
    const double origin = point - preferredOffset;
    if (min > origin)
        return preferredOffset + (origin - min);
    if (origin + side > max)
        return preferredOffset + (origin + side - max);
    return preferredOffset;
}

double KesPopupWindow::clampOrigin(double origin, double length, double min, double max)
{
    if (length >= max - min)
        return min;
    return std::min(std::max(min, origin), max - length);
}

QRectF KesPopupWindow::roundFrameOrigin(const QRectF &frame)
{
    return QRectF(std::round(frame.x()), std::round(frame.y()), frame.width(), frame.height());
}

QRectF KesPopupWindow::extendFrame(const QRectF &frame, QPointF pointerLocation)
{
    const double pd = KesPopupConfig::pointerDistance();
    QRectF extended = frame;
    const double below = frame.y() - pointerLocation.y();
    const double above = pointerLocation.y() - topOf(frame);
    if (below > 0) {
        extended.setY(frame.y() - (pd + below));
        extended.setHeight(frame.height() + pd + below);
    } else if (above > 0) {
        extended.setHeight(frame.height() + above + pd);
    }
    return extended;
}

// Arranging rows --------------------------------------------------------------------------------------------

void KesPopupWindow::prewarmSegmentBackgroundViews()
{
    for (int i = 0; i < kPrewarmedBackgroundViews; ++i)
        nextSegmentBackgroundViewForUse();
    resetReusableSegmentViews();
}

void KesPopupWindow::emptyBackgroundView(KesPopupWindowBackgroundView *view, bool deleteNow)
{
    const auto children = view->contentContainerView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (auto *button = qobject_cast<KesPopupWindowButton *>(child)) {
            button->removeFromSuperview();
            continue;
        }
        if (auto *menu = qobject_cast<KesPopupWindowMenuView *>(child)) {
            const auto items =
                menu->documentView()->findChildren<KesPopupWindowButton *>(Qt::FindDirectChildrenOnly);
            for (KesPopupWindowButton *item : items)
                item->removeFromSuperview();
        }
        // A menu may be emptied from inside its own scroll notification: it goes once that has returned.
        child->hide();
        child->setParent(nullptr);
        if (deleteNow)
            delete child;
        else
            child->deleteLater();
    }
    view->hide();
}

void KesPopupWindow::resetReusableSegmentViews()
{
    for (KesPopupWindowBackgroundView *view : std::as_const(m_segmentBackgroundViews))
        emptyBackgroundView(view, false);
    m_nextSegmentBackgroundViewIndex = 0;
}

KesPopupWindowBackgroundView *KesPopupWindow::nextSegmentBackgroundViewForUse()
{
    if (m_nextSegmentBackgroundViewIndex >= m_segmentBackgroundViews.size())
        m_segmentBackgroundViews.append(newSegmentBackgroundView());
    return m_segmentBackgroundViews[m_nextSegmentBackgroundViewIndex++];
}

KesPopupWindowBackgroundView *KesPopupWindow::newSegmentBackgroundView()
{
    auto *view = new KesPopupWindowBackgroundView(QRect(), m_contentView);
    view->hide();
    return view;
}

QList<KesPopupWindowSegment::Ptr>
KesPopupWindow::segmentsForButtons(const QList<KesPopupWindowButton *> &buttons)
{
    QList<KesPopupWindowSegment::Ptr> segments;
    KesPopupWindowSegment::Ptr current;
    for (KesPopupWindowButton *button : buttons) {
        button->setLeftmost(false);
        button->setRightmost(false);
        const qint64 kind = segmentKindForButtonRole(button->role());
        const QString key = button->layoutSegmentIdentifier();
        // Two missing keys count as equal; a key that reappears after another segment starts anew.
        const bool joins =
            current && current->kind() == kind &&
            (current->layoutIdentifier().isEmpty() ? key.isEmpty() : current->layoutIdentifier() == key);
        if (!joins) {
            current = std::make_shared<KesPopupWindowSegment>(kind, key);
            segments.append(current);
        }
        current->buttons().append(button);
    }
    return segments;
}

double KesPopupWindow::arrangeSegment(const KesPopupWindowSegment::Ptr &segment, double originX,
                                      KesPopupWindowBackgroundView *backgroundView)
{
    const QList<KesPopupWindowButton *> &buttons = segment->buttons();
    if (!buttons.isEmpty()) {
        buttons.first()->setLeftmost(true);
        buttons.last()->setRightmost(true);
    }
    const double barHeight = KesPopupConfig::barHeight();
    double x = 0;
    for (KesPopupWindowButton *button : buttons) {
        const QSizeF natural = button->role() == KesPopupWindowButton::RoleMore
                                   ? KesPopupWindowButton::sizeForOverflowContinuationWithPageIndicatorTitle(
                                         button->pageIndicatorTitle())
                                   : KesPopupWindowButton::sizeForIcon(button->icon(), button->title(),
                                                                       button->presentationMode(),
                                                                       button->showsSubmenuIndicator());
        double width = natural.width();
        if (button->role() == KesPopupWindowButton::RoleBack)
            width = barHeight;
        else if (!button->usesNavigationButtonGeometry() && (button->leftmost() || button->rightmost()))
            width += KesPopupConfig::segmentEndPadding();
        button->setParent(backgroundView->contentContainerView());
        button->setGeometry(whole(x), 0, whole(width), whole(natural.height()));
        button->show();
        x += width;
    }
    backgroundView->setGeometry(whole(originX), 0, whole(x), whole(barHeight));
    return x;
}

KesPopupWindowArrangedRow::Ptr KesPopupWindow::arrangeButtonRow(const KesPopupWindowButtonRow::Ptr &row)
{
    if (row && row->vertical())
        return arrangeVerticalButtonRow(row);
    auto arranged = std::make_shared<KesPopupWindowArrangedRow>();
    arranged->layout = row;
    const QList<KesPopupWindowButton *> buttons = row ? row->buttons() : QList<KesPopupWindowButton *>();
    for (KesPopupWindowButton *button : buttons)
        button->setMenuItemStyle(false);
    double x = 0;
    for (const KesPopupWindowSegment::Ptr &segment : segmentsForButtons(buttons)) {
        if (x > 0)
            x += KesPopupConfig::segmentGap();
        KesPopupWindowBackgroundView *view = nextSegmentBackgroundViewForUse();
        const double width = arrangeSegment(segment, x, view);
        arranged->backgroundViews.append(view);
        arranged->backgroundLocalFrameValues.append(QRectF(x, 0, width, KesPopupConfig::barHeight()));
        x += width;
    }
    arranged->width = x;
    arranged->height = KesPopupConfig::barHeight();
    arranged->alignmentOffset = rowAlignmentOffsetForButtons(
        buttons, x, row ? row->anchorKind() : KesPopupWindowButtonRow::AnchorMiddle);
    return arranged;
}

KesPopupWindowArrangedRow::Ptr
KesPopupWindow::arrangeVerticalButtonRow(const KesPopupWindowButtonRow::Ptr &row)
{
    auto arranged = std::make_shared<KesPopupWindowArrangedRow>();
    arranged->layout = row;
    const QList<KesPopupWindowButton *> buttons = row->buttons();
    const QList<KesPopupWindowSegment::Ptr> segments = segmentsForButtons(buttons);

    const bool iconColumn =
        std::any_of(buttons.begin(), buttons.end(), [](const KesPopupWindowButton *button) {
            return button->icon() && button->icon()->hasDrawableImage();
        });
    double width = 0;
    for (KesPopupWindowButton *button : buttons) {
        button->setMenuItemStyle(true);
        button->setMenuItemIconColumn(iconColumn);
        width = std::max(width, KesPopupWindowButton::menuItemSizeForTitle(button->title(), iconColumn,
                                                                           button->showsSubmenuIndicator())
                                    .width());
    }
    width = std::ceil(width);

    double y = KesPopupConfig::highlightInset();
    QList<double> separators;
    QList<QRectF> frames;
    for (qsizetype m = 0; m < segments.size(); ++m) {
        if (m > 0) {
            separators.append(y + kSeparatorOffsetPoints);
            y += kSeparatorAdvancePoints;
        }
        for (KesPopupWindowButton *button : segments[m]->buttons()) {
            const double h = KesPopupWindowButton::menuItemSizeForTitle(button->title(), iconColumn,
                                                                        button->showsSubmenuIndicator())
                                 .height();
            frames.append(QRectF(0, y, width, h));
            y += h;
            arranged->lineBottoms.append(y);
        }
    }
    const double height = y + KesPopupConfig::highlightInset();

    KesPopupWindowBackgroundView *view = nextSegmentBackgroundViewForUse();
    view->setGeometry(0, 0, whole(width), whole(height));
    auto *menu = new KesPopupWindowMenuView(QSizeF(width, height), view->contentContainerView());
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        buttons[i]->setParent(menu->documentView());
        buttons[i]->setGeometry(wholeRect(frames[i]));
        buttons[i]->show();
    }
    for (const double s : std::as_const(separators)) {
        auto *line = new QFrame(menu->documentView());
        line->setObjectName(KesPopupWindowMenuView::separatorObjectName());
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
        line->setGeometry(whole(kSeparatorInsetPoints), whole(s), whole(width - 2 * kSeparatorInsetPoints),
                          1);
        line->show();
    }
    menu->show();
    menu->layoutMenu();

    const QPointer<KesPopupWindow> window(this);
    const QString identifier = row->identifier();
    menu->setDidScroll([window, identifier](KesPopupWindowMenuView *scrolled) {
        if (!window)
            return;
        if (!identifier.isEmpty() && scrolled->restoredScrollOffset())
            window->m_menuScrollOffsets.insert(identifier, scrolled->scrollOffset());
        if (const auto delegate = window->popupWindowDelegate())
            delegate->popupMenuDidScroll();
    });

    arranged->backgroundViews = {view};
    arranged->backgroundLocalFrameValues = {QRectF(0, 0, width, height)};
    arranged->width = width;
    arranged->naturalWidth = width;
    arranged->height = height;
    arranged->naturalHeight = height;
    arranged->menuView = menu;
    arranged->vertical = true;
    arranged->alignmentOffset = 0;
    return arranged;
}

double KesPopupWindow::rowAlignmentOffsetForButtons(const QList<KesPopupWindowButton *> &buttons,
                                                    double boxWidth, qint64 anchorKind)
{
    if (anchorKind == KesPopupWindowButtonRow::AnchorLeftEdge)
        return 0;
    if (anchorKind == KesPopupWindowButtonRow::AnchorRightEdge) {
        for (const KesPopupWindowButton *button : buttons) {
            if (button->role() == KesPopupWindowButton::RoleMore)
                return horizontalRightOffsetForButton(button);
        }
        return boxWidth;
    }
    for (const KesPopupWindowButton *button : buttons) {
        if (button->primaryButton())
            return horizontalCenterOffsetForButton(button);
    }
    for (const KesPopupWindowButton *button : buttons) {
        if (button->role() == KesPopupWindowButton::RoleOrdinary)
            return horizontalCenterOffsetForButton(button);
    }
    return std::floor(boxWidth * 0.5);
}

QRectF KesPopupWindow::rowLocalRectForButton(const KesPopupWindowButton *button)
{
    const KesPopupWindowBackgroundView *background = button->bgView();
    const QWidget *target = background ? background->parentWidget() : nullptr;
    if (!target || !button->parentWidget())
        return QRectF(button->geometry());
    return QRectF(QRect(button->parentWidget()->mapTo(target, button->geometry().topLeft()), button->size()));
}

double KesPopupWindow::horizontalCenterOffsetForButton(const KesPopupWindowButton *button)
{
    const QRectF rect = rowLocalRectForButton(button);
    return std::floor(rect.x() + rect.width() * 0.5);
}

double KesPopupWindow::horizontalRightOffsetForButton(const KesPopupWindowButton *button)
{
    const QRectF rect = rowLocalRectForButton(button);
    return std::floor(rect.x() + rect.width());
}

// Showing ---------------------------------------------------------------------------------------------------

void KesPopupWindow::showPopup()
{
    setTransparentForInput(false);
    updateInputShape();
    m_contentView->update();
    // Ends a fade-out still running, so that its order-out cannot hide the new popup.
    XVAdditions::animateAlphaTo(this, KesPopupConfig::fullAlpha(), 0);
    XVAdditions::setAlphaValue(this, KesPopupConfig::fullAlpha());
    show();
    raise();
    if (m_keyboardMode)
        startKeyboardGrab();
}

void KesPopupWindow::hidePopupQuickly(bool quickly)
{
    setTransparentForInput(true);
    m_keyboardMode = false;
    releaseKeyboardGrab();
    if (quickly) {
        XVAdditions::animateAlphaTo(this, 0, 0);
        XVAdditions::setAlphaValue(this, 0);
        hide();
        return;
    }
    XVAdditions::animateAlphaTo(this, 0, KesPopupConfig::fadeDownInterval());
}

bool KesPopupWindow::transparentForInput() const
{
    const QWindow *handle = windowHandle();
    return handle && handle->flags().testFlag(Qt::WindowTransparentForInput);
}

void KesPopupWindow::setTransparentForInput(bool transparent)
{
    // On the native window only: changing the widget's flags would recreate it.
    if (!windowHandle())
        create();
    QWindow *handle = windowHandle();
    if (!handle || handle->flags().testFlag(Qt::WindowTransparentForInput) == transparent)
        return;
    handle->setFlags(handle->flags().setFlag(Qt::WindowTransparentForInput, transparent));
}

void KesPopupWindow::updateInputShape()
{
    // The window system keeps the input region it was given when the window last stopped being
    // transparent for input, whatever size the window has since: set it to the rows as they are now.
    QWindow *handle = windowHandle();
    if (!handle || transparentForInput())
        return;
    const qreal ratio = handle->devicePixelRatio();
    QRegion region;
    for (const KesPopupWindowArrangedRow::Ptr &row : std::as_const(m_visibleArrangedRows)) {
        QRect rowRect;
        for (const KesPopupWindowBackgroundView *view : std::as_const(row->backgroundViews))
            rowRect |= QRect(view->mapTo(this, QPoint(0, 0)), view->size());
        region += QRectF(rowRect.x() * ratio, rowRect.y() * ratio, rowRect.width() * ratio,
                         rowRect.height() * ratio)
                      .toAlignedRect();
    }
    m_inputShape->setInputRegion(handle, region);
}

void KesPopupWindow::updateWindowShape()
{
    if (!windowHandle())
        create();
    const auto shape = platform::WindowShape::shared();
    if (m_compositor->isRunning()) {
        shape->setBoundingRegion(windowHandle(), QRegion());
        return;
    }
    // Without a compositor the parts outside the rows would show black: the window takes the physical
    // pixels the backdrops paint.
    const qreal scale = devicePixelRatioF();
    QRegion pixels;
    for (const KesPopupWindowArrangedRow::Ptr &row : std::as_const(m_visibleArrangedRows)) {
        for (const KesPopupWindowBackgroundView *view : std::as_const(row->backgroundViews))
            pixels += KesPopupWindowBackgroundView::outlinePixelsInWindow(
                QRect(view->mapTo(this, QPoint(0, 0)), view->size()), scale);
    }
    shape->setBoundingRegion(windowHandle(), pixels);
}

// Keyboard --------------------------------------------------------------------------------------------------

void KesPopupWindow::startKeyboardGrab()
{
    m_grabAttemptsLeft = kKeyboardGrabRetryMs / kKeyboardGrabRetryStepMs;
    tryKeyboardGrab();
}

void KesPopupWindow::tryKeyboardGrab()
{
    if (!m_keyboardMode || !isVisible()) {
        m_grabRetryTimer.stop();
        return;
    }
    QWindow *handle = windowHandle();
    // The widget's grab routes the keys here; the native window's answer says whether the server gave it.
    grabKeyboard();
    if (handle && handle->setKeyboardGrabEnabled(true)) {
        m_grabbingKeyboard = true;
        m_grabRetryTimer.stop();
        return;
    }
    releaseKeyboard();
    if (m_grabAttemptsLeft-- > 0) {
        m_grabRetryTimer.start();
        return;
    }
    m_grabRetryTimer.stop();
    if (const auto delegate = popupWindowDelegate())
        delegate->popupWindowDidResignKey();
}

void KesPopupWindow::releaseKeyboardGrab()
{
    m_grabRetryTimer.stop();
    if (!m_grabbingKeyboard)
        return;
    releaseKeyboard();
    m_grabbingKeyboard = false;
    // The keys an action posts next come through another connection: the ungrab must be done first, or
    // they land in our own grab.
    platform::syncToolkitConnection();
}

void KesPopupWindow::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (const auto delegate = popupWindowDelegate())
        delegate->popupKeyDown(event);
}

void KesPopupWindow::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    if (const auto delegate = popupWindowDelegate())
        delegate->popupKeyUp(event);
}
