#pragma once

// The list of the extensions sheet: one painted row per extension, drawn by the settings lists' cell
// delegate, with the row's menu button hit-tested here. The settings lists' outline view serves the
// layout's own model only, so the extension rows get this small list with the same look and keys:
// Return, Enter or Ctrl+O the row's default action, the Menu key or Shift+F10 the row's menu, a right
// click the row's menu. Menus are popped up, never run in a nested loop. Main thread.

#include "Kes/actionspane/KesListCellDelegate.h"
#include "Kes/actionspane/KesPrefsExtensionRowInfo.h"
#include "Kes/prefs/KesCompatMenuButton.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>

#include <functional>
#include <memory>

class KesPrefsExtensionsListView : public QTreeView {
    Q_OBJECT
public:
    using RowAction = std::function<void(const KesPrefsExtensionRowInfoPtr &row)>;
    using RowMenu = std::function<std::unique_ptr<QMenu>(const KesPrefsExtensionRowInfoPtr &row)>;

    explicit KesPrefsExtensionsListView(QWidget *parent = nullptr);

    void setRows(const QList<KesPrefsExtensionRowInfoPtr> &rows);
    const QList<KesPrefsExtensionRowInfoPtr> &rows() const { return m_rows; }
    void setConfigurer(KesListCellDelegate::Configurer configurer);
    /// Double click, Return, Enter, Ctrl+O, Ctrl+Down.
    void setDefaultAction(RowAction action) { m_defaultAction = std::move(action); }
    /// The menu of a row (right click, the Menu key, Shift+F10).
    void setRowMenu(RowMenu menu) { m_rowMenu = std::move(menu); }
    KesListCellDelegate *cellDelegate() const { return m_cellDelegate; }

    KesPrefsExtensionRowInfoPtr rowForIndex(const QModelIndex &index) const;
    KesPrefsExtensionRowInfoPtr selectedRow() const;
    /// Replaces the selection with the row; nothing for a row out of range.
    void selectRow(int row);
    /// Opens the row's menu under its menu button; false without a menu.
    bool openRowMenu(const QModelIndex &index);
    QMenu *openMenu() const { return m_openMenu; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showMenu(std::unique_ptr<QMenu> menu, const QPoint &globalPosition);

    QStandardItemModel m_model;
    QList<KesPrefsExtensionRowInfoPtr> m_rows;
    KesListCellDelegate *m_cellDelegate;
    RowAction m_defaultAction;
    RowMenu m_rowMenu;
    QPointer<QMenu> m_openMenu;
};
