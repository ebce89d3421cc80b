/*
 * Shows the extension rows and turns keys and clicks into two callbacks, the default action and
 * the row menu. The model and m_rows are filled together by setRows and share their order, so a
 * row number is the only link between a painted line and its info. Input handlers resolve an index
 * through rowForIndex and then call the callback, which may be unset. Both ways of opening a menu
 * end in showMenu, which keeps one menu open at a time.
 */
#include "Kes/actionspane/KesPrefsExtensionsListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

KesPrefsExtensionsListView::KesPrefsExtensionsListView(QWidget *parent)
    : QTreeView(parent), m_cellDelegate(new KesListCellDelegate(
                             [this](const QModelIndex &index) {
                                 // Looked up at each call, so the delegate follows the rows of the
                                 // latest setRows.
                                 const auto row = rowForIndex(index);
                                 return row ? row->itemInfo() : nullptr;
                             },
                             this))
{
    setObjectName(QStringLiteral("KesPrefsExtensionsList"));
    // The view doesn't take ownership of the model, which is a member here.
    setModel(&m_model);
    setItemDelegate(m_cellDelegate);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void KesPrefsExtensionsListView::setRows(const QList<KesPrefsExtensionRowInfoPtr> &rows)
{
    // Read before m_rows is replaced, because selectedRow maps the selected position through that
    // list; afterwards the same position could name another extension. If the selected extension
    // moves from row 0 to row 2, row 2 is selected below; if it is no longer listed, nothing is.
    const KesPrefsExtensionRowInfoPtr selected = selectedRow();
    m_rows = rows;
    m_model.clear();
    for (const auto &row : rows) {
        auto *item = new QStandardItem(row->itemInfo() ? row->itemInfo()->displayName() : QString());
        item->setEditable(false);
        item->setData(row->providerIdentifier(), Qt::UserRole + 1);
        // The painted subtitle ("Update available", "Built-in") is read out with the name.
        item->setData(row->subtitle(), Qt::AccessibleDescriptionRole);
        m_model.appendRow(item);
    }
    // The selection follows its extension through a re-sort or reload.
    if (selected)
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i)->providerIdentifier() == selected->providerIdentifier())
                selectRow(i);
}

void KesPrefsExtensionsListView::setConfigurer(KesListCellDelegate::Configurer configurer)
{
    m_cellDelegate->setConfigurer(std::move(configurer));
}

KesPrefsExtensionRowInfoPtr KesPrefsExtensionsListView::rowForIndex(const QModelIndex &index) const
{
    // An invalid index, as indexAt gives for the empty area, ends here as null, so callers need
    // only test the result.
    if (!index.isValid() || index.model() != &m_model || index.row() < 0 || index.row() >= m_rows.size())
        return nullptr;
    return m_rows.at(index.row());
}

KesPrefsExtensionRowInfoPtr KesPrefsExtensionsListView::selectedRow() const
{
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return selected.isEmpty() ? nullptr : rowForIndex(selected.first());
}

void KesPrefsExtensionsListView::selectRow(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const QModelIndex index = m_model.index(row, 0);
    // Sets the current index and the selection together; the Menu key relies on both, testing the
    // selected row but opening the menu at the current index.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

bool KesPrefsExtensionsListView::openRowMenu(const QModelIndex &index)
{
    const auto row = rowForIndex(index);
    if (!row || !m_rowMenu)
        return false;
    std::unique_ptr<QMenu> menu = m_rowMenu(row);
    if (!menu)
        return false;
    const KesListCellPresentation cell = m_cellDelegate->presentationForIndex(index, this, false);
    // The rectangles are in viewport coordinates, hence the viewport's mapping to the screen. A
    // cell without a valid button rectangle gets its menu at the row's lower left corner.
    const QRect button = m_cellDelegate->buttonRect(visualRect(index), cell, true);
    showMenu(std::move(menu), viewport()->mapToGlobal(button.isValid() ? button.bottomLeft()
                                                                       : visualRect(index).bottomLeft()));
    return true;
}

void KesPrefsExtensionsListView::showMenu(std::unique_ptr<QMenu> menu, const QPoint &globalPosition)
{
    if (m_openMenu)
        m_openMenu->close();
    QMenu *shown = menu.release();
    // From here the view as parent and delete-on-close own the menu, and m_openMenu clears itself
    // once it is deleted. The window flags are passed along because reparenting without them would
    // turn the popup into a plain child widget.
    shown->setParent(this, shown->windowFlags());
    shown->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = shown;
    shown->popup(globalPosition);
}

void KesPrefsExtensionsListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    const auto row = selectedRow();
    const int key = event->key();
    // Enter on the numeric keypad carries the keypad modifier; with it masked out, that key still
    // counts as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool open = modifiers == Qt::ControlModifier && (key == Qt::Key_O || key == Qt::Key_Down);
    if ((modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) || open) {
        // Holding the key down runs the action once. The repeats, and a press without a selected
        // row, are still accepted, so they don't travel on to the parent widget.
        if (row && m_defaultAction && !event->isAutoRepeat())
            m_defaultAction(row);
        event->accept();
        return;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        if (row)
            openRowMenu(current);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void KesPrefsExtensionsListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // Any button selects the row first, so a menu opened by this press belongs to the selected
    // row.
    if (index.isValid())
        selectRow(index.row());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const KesListCellPresentation cell = m_cellDelegate->presentationForIndex(index, this, false);
        // A press on the menu part ends here and never reaches the tree view's own press handling.
        if (m_cellDelegate->partAt(visualRect(index), cell, point) == KesListCellDelegate::Part::Menu) {
            openRowMenu(index);
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void KesPrefsExtensionsListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const auto row = rowForIndex(indexAt(event->position().toPoint()));
    if (row && m_defaultAction)
        m_defaultAction(row);
    event->accept();
}

void KesPrefsExtensionsListView::contextMenuEvent(QContextMenuEvent *event)
{
    // Only a row under the pointer has a menu; the empty area below the rows has none.
    const QPoint point = event->reason() == QContextMenuEvent::Mouse
                             ? event->pos()
                             : (selectionModel()->currentIndex().isValid()
                                    ? visualRect(selectionModel()->currentIndex()).center()
                                    : QPoint(-1, -1));
    // A mouse request uses the pointer position, a keyboard request the centre of the current row.
    // Without a current row the point (-1, -1) lies outside the viewport, so no index is found and
    // no menu opens.
    const QModelIndex index = indexAt(point);
    const auto row = rowForIndex(index);
    if (!row || !m_rowMenu) {
        event->accept();
        return;
    }
    selectRow(index.row());
    // Opens at the position of the request, unlike openRowMenu, which places the menu under the
    // button. A null menu shows nothing, yet the event still counts as handled.
    if (std::unique_ptr<QMenu> menu = m_rowMenu(row))
        showMenu(std::move(menu), event->globalPos());
    event->accept();
}
