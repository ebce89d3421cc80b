#include "Kes/actionspane/KesActionsOutlineView.h"

#include "Kes/actionspane/KesPrefsActionsViewController.h"
#include "Kes/prefs/KesLocalizedStrings.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

KesActionsOutlineView::KesActionsOutlineView(QWidget *parent) : KesListOutlineView(parent)
{
    // The outline's own indicator would show positions the pane refuses: the pane draws its own line.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false);
    setAcceptDrops(true);
}

void KesActionsOutlineView::keyPressEvent(QKeyEvent *event)
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    // The pane's own clipboard: the list's default would put the row's name on the system clipboard.
    if (controller && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
                       event->matches(QKeySequence::Paste))) {
        // A held Copy or Cut remembers the row once, as a held Paste pastes once.
        if (event->matches(QKeySequence::Paste))
            controller->pasteClipboardItem(event);
        else if (!event->isAutoRepeat() && event->matches(QKeySequence::Copy))
            controller->copySelectedLayoutItem();
        else if (!event->isAutoRepeat())
            controller->cutSelectedLayoutItem();
        event->accept();
        return;
    }
    if (controller && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Delete) {
            controller->deleteSelectedLayoutItem(event);
            event->accept();
            return;
        }
        // Holding Space down toggles once: the list's delegate never sees the repeats.
        if (event->key() == Qt::Key_Space && event->isAutoRepeat()) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && controller->isFiltering()) {
            controller->clearFilter();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Up && currentIndex().isValid() && !currentIndex().parent().isValid() &&
            currentIndex().row() == 0) {
            controller->focusFilterField();
            event->accept();
            return;
        }
    }
    KesListOutlineView::keyPressEvent(event);
}

void KesActionsOutlineView::addEditItemsToMenu(QMenu *menu)
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    if (!menu || !controller)
        return;
    const std::weak_ptr<KesPrefsActionsViewController> weak = controller;
    const auto add = [&](const char *title, QKeySequence::StandardKey key, bool enabled,
                         std::function<void(KesPrefsActionsViewController &)> command) {
        // The key is shown, not bound: the list runs it itself, with its auto-repeat guard.
        QString text = KesLocalizedStrings::text(QString::fromUtf8(title));
        if (key != QKeySequence::UnknownKey)
            text += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, menu, [weak, command] {
            if (const auto strong = weak.lock())
                command(*strong);
        });
    };
    const bool canCopy = controller->canCopyOrCutSelectedLayoutItem();
    add("Cut", QKeySequence::Cut, canCopy, [](auto &pane) { pane.cutSelectedLayoutItem(); });
    add("Copy", QKeySequence::Copy, canCopy, [](auto &pane) { pane.copySelectedLayoutItem(); });
    add("Paste", QKeySequence::Paste, controller->canPasteClipboardItem(),
        [](auto &pane) { pane.pasteClipboardItem(); });
    add("Move Here", QKeySequence::UnknownKey, controller->canMoveClipboardItemHere(),
        [](auto &pane) { pane.moveClipboardItemHere(); });
}

// MARK: - Drag and drop

KesLayoutPlacementResolver::Geometry KesActionsOutlineView::placementGeometry() const
{
    KesLayoutPlacementResolver::Geometry geometry;
    geometry.indentation = indentation();
    // The line ends at the visible right edge, never past the column.
    geometry.trailingX = std::min(viewport()->rect().right() + 1, columnViewportPosition(0) + columnWidth(0));
    // Every row of the open folders, scrolled out of sight too: a line may be placed by a row above.
    const QModelIndex first = model() && model()->rowCount() > 0 ? model()->index(0, 0) : QModelIndex();
    for (QModelIndex index = first; index.isValid(); index = indexBelow(index)) {
        KesLayoutPlacementResolver::ShownRow row;
        row.item = itemForIndex(index);
        if (!row.item)
            continue;
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            ++row.level;
        row.rect = visualRect(index);
        // The cell paints its icon at the row's leading edge; a separator has none.
        if (row.item->kind() != 3)
            row.iconLeadingX = row.rect.left();
        geometry.rows.append(row);
    }
    return geometry;
}

std::pair<KesPrefsItemInfoPtr, qsizetype>
KesActionsOutlineView::proposedDropPosition(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    const KesPrefsItemInfoPtr item = itemForIndex(index);
    if (!item)
        return {nullptr, model() ? model()->rowCount() : 0};
    const KesPrefsItemInfoPtr parent = itemForIndex(index.parent());
    const QRect rect = visualRect(index);
    // A folder takes a drop on its middle half; any row splits between the line above and below it.
    const bool folder = item->kind() == 2;
    const int margin = folder ? rect.height() / 4 : (rect.height() + 1) / 2;
    if (point.y() < rect.top() + margin)
        return {parent, index.row()};
    if (point.y() >= rect.top() + rect.height() - margin) {
        if (folder && isExpanded(index) && model()->rowCount(index) > 0)
            return {item, 0};
        return {parent, index.row() + 1};
    }
    return {item, -1};
}

void KesActionsOutlineView::startDrag(Qt::DropActions supportedActions)
{
    (void)supportedActions;
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    const QModelIndex index = currentIndex();
    std::unique_ptr<QMimeData> data =
        controller ? controller->pasteboardWriterForItem(itemForIndex(index)) : nullptr;
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data.release());
    const QRect row = visualRect(index);
    drag->setPixmap(viewport()->grab(row));
    drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - row.topLeft());
    // A remote import waits for the drag: it would take away the rows the drag is about.
    controller->setDragInProgress(true);
    const std::weak_ptr<KesPrefsActionsViewController> weak = controller;
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (const auto pane = weak.lock()) {
        pane->setDragInProgress(false);
        pane->draggingSessionEnded();
    }
}

namespace {

bool isOwnReorderDrag(const QDropEvent *event, const QWidget *outline)
{
    return event->source() == outline &&
           event->mimeData()->hasFormat(KesPrefsActionsViewController::kActionReorderMimeType);
}

} // namespace

void KesActionsOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    // Rows travel only inside this list; nothing is taken from elsewhere.
    if (!isOwnReorderDrag(event, this)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void KesActionsOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    if (!controller || !isOwnReorderDrag(event, this)) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const auto [item, childIndex] = proposedDropPosition(point);
    const bool accepted =
        controller->validateDrop(event->mimeData(), event->position(), item, childIndex, placementGeometry());
    // Near the top or bottom edge the list scrolls, as the view's own drags do.
    if (hasAutoScroll() &&
        (point.y() < autoScrollMargin() || point.y() > viewport()->height() - autoScrollMargin()))
        startAutoScroll();
    if (!accepted) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void KesActionsOutlineView::dragLeaveEvent(QDragLeaveEvent *event)
{
    stopAutoScroll();
    if (const auto controller = m_actionsViewController.lock())
        controller->draggingSessionEnded();
    event->accept();
}

void KesActionsOutlineView::dropEvent(QDropEvent *event)
{
    stopAutoScroll();
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    if (!controller || !isOwnReorderDrag(event, this)) {
        event->ignore();
        return;
    }
    const auto [item, childIndex] = proposedDropPosition(event->position().toPoint());
    if (!controller->acceptDrop(event->mimeData(), event->position(), item, childIndex,
                                placementGeometry())) {
        event->ignore();
        return;
    }
    // The row is moved already: the drag's source has nothing left to remove.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

QRect KesActionsOutlineView::placementLineRect() const
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    const auto &target = controller ? controller->cachedDragReorderTarget() : std::nullopt;
    if (!target)
        return QRect();
    const KesLayoutPlacementResolver resolver = controller->placementResolver(placementGeometry());
    const std::optional<qreal> y = resolver.insertionLineY(target->parent, target->visibleChildIndex);
    if (!y)
        return QRect();
    const qreal left = resolver.insertionLineMinX(target->parent, target->visibleChildIndex);
    const qreal right = resolver.insertionLineMaxX(target->parent, target->visibleChildIndex);
    // The circle reaches 4.5 points each side of the line, and its stroke one more.
    return QRectF(QPointF(left - 6, *y - 6), QPointF(right + 1, *y + 6)).toAlignedRect();
}

void KesActionsOutlineView::placementTargetChanged()
{
    const QRect now = placementLineRect();
    viewport()->update(m_drawnPlacementRect.united(now));
    m_drawnPlacementRect = now;
}

void KesActionsOutlineView::paintEvent(QPaintEvent *event)
{
    KesListOutlineView::paintEvent(event);
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    const auto &target = controller ? controller->cachedDragReorderTarget() : std::nullopt;
    if (!target)
        return;
    const KesLayoutPlacementResolver resolver = controller->placementResolver(placementGeometry());
    const std::optional<qreal> y = resolver.insertionLineY(target->parent, target->visibleChildIndex);
    if (!y)
        return;
    const qreal left = resolver.insertionLineMinX(target->parent, target->visibleChildIndex);
    const qreal right = resolver.insertionLineMaxX(target->parent, target->visibleChildIndex);
    // Scrolled since it was placed: the next redraw covers where it is now.
    m_drawnPlacementRect = placementLineRect();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    painter.setPen(QPen(accent, 2));
    painter.drawLine(QPointF(left, *y), QPointF(right, *y));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(QRectF(left - 4.5, *y - 4.5, 9, 9));
}

void KesActionsOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
    const KesPrefsItemInfoPtr item = itemForIndex(index);
    if (controller && item && !controller->dropTargetFolderLayoutItemIdentifier().isEmpty() &&
        item->layoutItemIdentifier() == controller->dropTargetFolderLayoutItemIdentifier()) {
        // The folder that receives the drop, behind its row.
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.18);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter->setBrush(tint);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 0.5, -1.5, -0.5), 4, 4);
        painter->restore();
    }
    KesListOutlineView::drawRow(painter, option, index);
}
