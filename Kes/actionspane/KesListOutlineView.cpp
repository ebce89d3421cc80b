/*
 * Connects mouse, keyboard and menu input on the tree to the painted rows and to the list's owner.
 * A key goes to the owner first and, for the row menu and the open key, then to the current row's
 * own button; what nobody handles reaches QTreeView. Presses are matched against rectangles from
 * the cell delegate, computed from the same kind of row presentation that describes the painted
 * cell. Row menus and context menus both end in showMenu, which takes ownership, pops the menu up
 * without blocking and may give the focus back after it closes.
 */
#include "Kes/actionspane/KesListOutlineView.h"

#include "Kes/actionspane/KesPrefsLayoutOutlineModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace {

// Masking with these drops the keypad modifier. The keypad's Enter carries it, so without the mask
// that key would never compare equal to "no modifier" in keyPressEvent.
constexpr Qt::KeyboardModifiers kRelevantModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

KesListOutlineView::KesListOutlineView(QWidget *parent)
    : QTreeView(parent), m_cellDelegate(new KesListCellDelegate(
                             [this](const QModelIndex &index) { return itemForIndex(index); }, this))
{
    // The view does not own a delegate through setItemDelegate; this one is freed because the list
    // is its parent.
    setItemDelegate(m_cellDelegate);
    setHeaderHidden(true);
    // Rows differ in height, as those with a subtitle are taller, so the tree must ask for each
    // row's size.
    setUniformRowHeights(false);
    setMouseTracking(true);
}

void KesListOutlineView::setKeepsEmphasisWhileWindowKey(bool keeps)
{
    m_keepsEmphasisWhileWindowKey = keeps;
    // The flag is read only while drawing, so visible rows need a repaint to show the change.
    viewport()->update();
}

KesPrefsItemInfoPtr KesListOutlineView::itemForIndex(const QModelIndex &index) const
{
    // An invalid index has a null model, and the cast of null gives null, so callers may pass any
    // index.
    const auto *outline = qobject_cast<const KesPrefsLayoutOutlineModel *>(index.model());
    return outline ? outline->itemForIndex(index) : nullptr;
}

void KesListOutlineView::selectItemAtPoint(const QPoint &point)
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !itemForIndex(index))
        return;
    // Replaces a selection of several rows with this one. Rows without an item returned above and
    // leave the selection as it was.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QRect KesListOutlineView::nameTextVisibleRect(const QModelIndex &row) const
{
    const KesPrefsItemInfoPtr item = itemForIndex(row);
    if (!item)
        return QRect();
    // The unemphasized presentation is enough here, as it serves only to place the text.
    const KesListCellPresentation cell = m_cellDelegate->presentationForIndex(row, this, false);
    return m_cellDelegate->nameTextRect(visualRect(row), cell, item->displayName(), font());
}

// An empty provider stands for both "no menu" and "menu disabled", so callers need a single test.
KesMenuProvider KesListOutlineView::rowMenuProvider(const QModelIndex &row) const
{
    const auto configuration = m_cellDelegate->configurationForItem(itemForIndex(row));
    return configuration.menu && configuration.menu->enabled ? configuration.menu->menuProvider
                                                             : KesMenuProvider();
}

bool KesListOutlineView::openRowMenu(const QModelIndex &row)
{
    const KesMenuProvider provider = rowMenuProvider(row);
    // Without a visible list there is no sensible place on screen for the menu, so the provider is
    // not even asked to build one.
    if (!provider || !isVisible())
        return false;
    std::unique_ptr<QMenu> menu = provider();
    if (!menu)
        return false;
    const KesListCellPresentation cell = m_cellDelegate->presentationForIndex(row, this, false);
    const QRect button = m_cellDelegate->buttonRect(visualRect(row), cell, true);
    // The menu hangs from the button's lower left corner, or from the row's when the cell has no
    // valid menu button rectangle.
    showMenu(std::move(menu),
             viewport()->mapToGlobal(button.isValid() ? button.bottomLeft() : visualRect(row).bottomLeft()));
    return true;
}

bool KesListOutlineView::pressRowButton(const QModelIndex &row)
{
    const auto configuration = m_cellDelegate->configurationForItem(itemForIndex(row));
    // False here lets keyPressEvent pass the key on to the tree.
    if (!configuration.button || !configuration.button->enabled || !configuration.button->action)
        return false;
    configuration.button->action();
    return true;
}

void KesListOutlineView::showMenu(std::unique_ptr<QMenu> menu, const QPoint &globalPosition)
{
    QMenu *shown = menu.release();
    // Ownership moves from the unique_ptr to this widget. The window flags are passed along
    // because setParent with a parent alone clears them, and the menu would become an embedded
    // child instead of a popup.
    shown->setParent(this, shown->windowFlags());
    m_openMenu = shown;
    // Deleted once its chosen action has run: the menu hides before it triggers.
    connect(shown, &QMenu::aboutToHide, this, [this, shown] {
        shown->deleteLater();
        if (!m_restoresFocusAfterContextMenu)
            return;
        // Waits for the next turn of the event loop, when the hiding is over, before taking the
        // focus. The list may be gone by then, hence the guarded pointer.
        QTimer::singleShot(0, this, [self = QPointer<KesListOutlineView>(this)] {
            if (!self || !self->window())
                return;
            if (!self->window()->isActiveWindow())
                self->window()->activateWindow();
            if (!self->hasFocus())
                self->setFocus(Qt::PopupFocusReason);
        });
    });
    // popup returns at once; the cleanup above relies on aboutToHide, which is therefore connected
    // first.
    shown->popup(globalPosition);
}

void KesListOutlineView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kRelevantModifiers;
    const int key = event->key();
    const auto delegate = listDelegate();
    const QModelIndex current = currentIndex();

    const bool rowMenuKey = (key == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                            (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (rowMenuKey) {
        // The owner is asked first, and the current row's own menu opens only if it declines. If
        // neither opens one, the key falls through to the tree.
        if ((delegate && delegate->listOutlineViewOpenRowMenuForSelection(this)) || openRowMenu(current)) {
            event->accept();
            return;
        }
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        if (delegate && delegate->listOutlineViewReturnKeyForSelection(this)) {
            event->accept();
            return;
        }
    } else if (key == Qt::Key_Space && modifiers == Qt::NoModifier) {
        if (delegate && delegate->listOutlineViewSpaceKeyForSelection(this)) {
            event->accept();
            return;
        }
    } else if ((key == Qt::Key_O || key == Qt::Key_Down) && modifiers == Qt::ControlModifier) {
        // Same order as for the row menu. An unhandled Ctrl+Down still reaches QTreeView and keeps
        // its ordinary meaning there.
        if ((delegate && delegate->listOutlineViewOpenKeyForSelection(this)) || pressRowButton(current)) {
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void KesListOutlineView::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // Runs for every mouse button and before the hit test, so the row is already selected when its
    // menu opens or its action runs.
    selectItemAtPoint(point);
    const QModelIndex index = indexAt(point);
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const KesListCellPresentation cell = m_cellDelegate->presentationForIndex(index, this, false);
        const QRect row = visualRect(index);
        switch (m_cellDelegate->partAt(row, cell, point)) {
        case KesListCellDelegate::Part::Menu:
            // A press on a disabled button does nothing but is still consumed, so it does not
            // reach the tree as a press on the row.
            if (cell.menu && cell.menu->enabled)
                openRowMenu(index);
            event->accept();
            return;
        case KesListCellDelegate::Part::Button:
            if (cell.button && cell.button->enabled && cell.button->action)
                cell.button->action();
            event->accept();
            return;
        default:
            break;
        }
    }
    QTreeView::mousePressEvent(event);
}

void KesListOutlineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is the row's default action only, never the tree's own expand and collapse.
    const QModelIndex index = indexAt(event->position().toPoint());
    const KesPrefsItemInfoPtr item = index.isValid() ? itemForIndex(index) : nullptr;
    // The answer is ignored and the event accepted either way, even without an owner or a row.
    if (const auto delegate = listDelegate(); item && delegate)
        delegate->listOutlineViewPerformDefaultActionForItem(this, item);
    event->accept();
}

void KesListOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu;
    if (const auto delegate = listDelegate())
        menu = delegate->listOutlineViewContextMenuForEvent(this, event);
    // No owner or no menu from it leaves the event to the base class.
    if (!menu) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    showMenu(std::move(menu), event->globalPos());
    event->accept();
}

void KesListOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem row = option;
    // Selected rows are drawn strongly only while the list has the focus, or, when asked, while its
    // window is active with the focus in another control.
    const bool emphasized =
        m_keepsEmphasisWhileWindowKey ? window() && window()->isActiveWindow() : hasFocus();
    // The state is changed on a copy, as the option is const, and the active flag carries the
    // decision to whatever draws the row's cells.
    row.state.setFlag(QStyle::State_Active, emphasized);
    QTreeView::drawRow(painter, row, index);
}
