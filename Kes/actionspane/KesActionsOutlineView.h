#pragma once

// The Actions pane's outline: the list keys of KesListOutlineView, and the pane's own way between the
// list and the filter field (Escape while filtering clears the filter; Up on the first row goes to the
// field; Tab keeps the window's own order, so the footer's buttons stay reachable from the keyboard),
// Delete, Space once per press, and Ctrl+C, Ctrl+X and Ctrl+V for the pane's own clipboard. Rows are
// dragged inside the outline only: it proposes a position from the row under the pointer (Qt reports no
// drop position once its own indicator is off), the pane resolves it, and the outline draws the receiving
// folder's highlight and the placement line.

#include "Kes/actionspane/KesLayoutPlacementResolver.h"
#include "Kes/actionspane/KesListOutlineView.h"

#include <memory>

class KesPrefsActionsViewController;

class KesActionsOutlineView : public KesListOutlineView {
    Q_OBJECT
public:
    explicit KesActionsOutlineView(QWidget *parent = nullptr);

    /// Held weakly.
    void setActionsViewController(std::weak_ptr<KesPrefsActionsViewController> controller)
    {
        m_actionsViewController = std::move(controller);
    }

    /// Cut, Copy, Paste and Move Here, enabled as the pane allows them now.
    void addEditItemsToMenu(QMenu *menu);

    /// The rows shown, top to bottom, for the placement line.
    KesLayoutPlacementResolver::Geometry placementGeometry() const;
    /// The position a drop at the point (viewport coordinates) proposes: the parent row (null: the top
    /// level) and a child index, or the folder under the pointer with -1.
    std::pair<KesPrefsItemInfoPtr, qsizetype> proposedDropPosition(const QPoint &point) const;
    /// Redraws the placement line where it was and where it is now.
    void placementTargetChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    /// The placement line's rectangle with its circle, in viewport coordinates; empty for none.
    QRect placementLineRect() const;
    QRect m_drawnPlacementRect;
    std::weak_ptr<KesPrefsActionsViewController> m_actionsViewController;
};
