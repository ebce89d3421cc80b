#pragma once

// The Actions pane's outline: the list keys of KesListOutlineView, and the pane's own way between the
// list and the filter field (Escape while filtering clears the filter; Tab, and Up on the first row,
// go to the field).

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
    bool focusNextPrevChild(bool next) override;

private:
    std::weak_ptr<KesPrefsActionsViewController> m_actionsViewController;
};
