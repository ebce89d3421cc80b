#pragma once

// The Actions pane's outline: the list keys of KesListOutlineView, and the pane's own way between the
// list and the filter field (Escape while filtering clears the filter; Up on the first row goes to the
// field; Tab keeps the window's own order, so the footer's buttons stay reachable from the keyboard),
// Delete, Space once per press, and Ctrl+C, Ctrl+X and Ctrl+V for the pane's own clipboard.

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

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::weak_ptr<KesPrefsActionsViewController> m_actionsViewController;
};
