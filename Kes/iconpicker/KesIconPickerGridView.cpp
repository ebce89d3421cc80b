/*
 * Lays out the icon grid and adds the keyboard behaviour around it. Resizing recomputes the cell
 * width from the viewport, while key and focus events either call the handlers the owner has set
 * or fall through to QListView. Handlers are optional.
 */
#include "Kes/iconpicker/KesIconPickerGridView.h"

#include <QKeyEvent>
#include <QScrollBar>

KesIconPickerGridView::KesIconPickerGridView(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(26, 26));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(kInset, kInset, kInset, kInset);
    setFocusPolicy(Qt::StrongFocus);
    // Tab moves on to the next widget instead of stepping through the cells.
    setTabKeyNavigation(false);
    setGridSize(QSize(kCellSize, kCellSize));
}

QSize KesIconPickerGridView::cellSizeForWidth(int width)
{
    // Below one cell's width the division would give 0 columns, and the next one would divide by
    // zero.
    if (width <= kCellSize)
        return QSize(kCellSize, kCellSize);
    const int columns = width / kCellSize;
    // A width of 400 gives 9 columns of 44, with 4 points left over by the integer division.
    return QSize(width / columns, kCellSize);
}

void KesIconPickerGridView::updateCellSize()
{
    const QSize size = cellSizeForWidth(viewport()->width());
    // Setting the grid size lays the items out again, so an unchanged size is skipped.
    if (gridSize() != size)
        setGridSize(size);
}

void KesIconPickerGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    updateCellSize();
}

bool KesIconPickerGridView::isSelectionInTopRow() const
{
    const QModelIndexList selected =
        selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty() || !model() || model()->rowCount() == 0)
        return false;
    const QRect selectedRect = visualRect(selected.first());
    const QRect firstRect = visualRect(model()->index(0, 0));
    // Both rectangles move together when scrolling, so the comparison holds at any position. With
    // 42-point rows the limit lies 21 below the first top, and the second row, at 42, fails it.
    return selectedRect.top() <= firstRect.top() + selectedRect.height() / 2;
}

void KesIconPickerGridView::keyPressEvent(QKeyEvent *event)
{
    // Without a handler the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onConfirm) {
        m_onConfirm();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Up && m_onExitTop && isSelectionInTopRow()) {
        m_onExitTop();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void KesIconPickerGridView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    const bool byMouse = event->reason() == Qt::MouseFocusReason;
    // Coming back to a grid that has a selection keeps it.
    const bool nothingSelected = !selectionModel() || !selectionModel()->hasSelection();
    if (!byMouse && nothingSelected && model() && model()->rowCount() > 0) {
        const QModelIndex first = model()->index(0, 0);
        setCurrentIndex(first);
        scrollToTop();
        if (m_onFocusSelection)
            m_onFocusSelection(0);
    }
    // The selected cell's colour depends on focus, so it is redrawn even when the selection did
    // not change.
    viewport()->update();
}

void KesIconPickerGridView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    // Selected cells change from the focused look to the unfocused one.
    viewport()->update();
}

bool KesIconPickerGridView::focusNextPrevChild(bool next)
{
    return QListView::focusNextPrevChild(next);
}
