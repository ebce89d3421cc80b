#pragma once

// The settings' outline: hands context menus, double clicks and the list keys to its delegate, paints
// its rows with KesListCellDelegate and presses their painted buttons. Keys (Linux convention for the
// row menu): the Menu key or Shift+F10 open the selected row's menu; Return or Enter, Space, and Ctrl+O
// or Ctrl+Down go to the delegate, and a row's gear button answers Ctrl+O when the delegate does not.
// Menus are popped up, never run in a nested loop.

#include "Kes/actionspane/KesListCellDelegate.h"
#include "Kes/actionspane/KesListOutlineViewDelegate.h"
#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/prefs/KesRowMenuProviding.h"

#include <QMenu>
#include <QPointer>
#include <QTreeView>

#include <memory>

class KesListOutlineView : public QTreeView, public KesRowMenuProviding {
    Q_OBJECT
public:
    explicit KesListOutlineView(QWidget *parent = nullptr);

    /// Held weakly.
    void setListDelegate(std::weak_ptr<KesListOutlineViewDelegate> delegate)
    {
        m_listDelegate = std::move(delegate);
    }
    std::shared_ptr<KesListOutlineViewDelegate> listDelegate() const { return m_listDelegate.lock(); }
    KesListCellDelegate *cellDelegate() const { return m_cellDelegate; }

    /// After a context menu closes, give the list its window and focus back.
    bool restoresFocusAfterContextMenu() const { return m_restoresFocusAfterContextMenu; }
    void setRestoresFocusAfterContextMenu(bool restores) { m_restoresFocusAfterContextMenu = restores; }
    /// Draw selected rows strongly whenever the window is active, not only while the list has the focus
    /// (what the row view of the other toolkit did; Qt has no row views).
    bool keepsEmphasisWhileWindowKey() const { return m_keepsEmphasisWhileWindowKey; }
    void setKeepsEmphasisWhileWindowKey(bool keeps);

    /// The row model of a row of an outline model; null otherwise.
    KesPrefsItemInfoPtr itemForIndex(const QModelIndex &index) const;
    /// Selects the row under the point (viewport coordinates) alone; nothing for no row.
    void selectItemAtPoint(const QPoint &point);
    /// The row's own name as drawn, in viewport coordinates; invalid for no row.
    QRect nameTextVisibleRect(const QModelIndex &row) const;
    /// Opens the row's menu below its menu button; whether it has one.
    bool openRowMenu(const QModelIndex &row);
    /// Presses the row's plain button; whether it has an enabled one.
    bool pressRowButton(const QModelIndex &row);
    /// The menu open now, while one of its rows' menus or a context menu is.
    QMenu *openMenu() const { return m_openMenu; }

    KesMenuProvider rowMenuProvider(const QModelIndex &row) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    void showMenu(std::unique_ptr<QMenu> menu, const QPoint &globalPosition);

    std::weak_ptr<KesListOutlineViewDelegate> m_listDelegate;
    KesListCellDelegate *m_cellDelegate;
    QPointer<QMenu> m_openMenu;
    bool m_restoresFocusAfterContextMenu = false;
    bool m_keepsEmphasisWhileWindowKey = false;
};
