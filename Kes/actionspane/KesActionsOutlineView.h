#pragma once

// The Actions pane's outline: the list keys of KesListOutlineView, and the pane's own way between the
// list and the filter field (Escape while filtering clears the filter; Up on the first row goes to the
// field; Tab keeps the window's own order, so the footer's buttons stay reachable from the keyboard),
// Delete, and Space once per press.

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

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::weak_ptr<KesPrefsActionsViewController> m_actionsViewController;
};
