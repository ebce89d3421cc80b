#include "Kes/actionspane/KesActionsOutlineView.h"

#include "Kes/actionspane/KesPrefsActionsViewController.h"

#include <QKeyEvent>

KesActionsOutlineView::KesActionsOutlineView(QWidget *parent) : KesListOutlineView(parent) {}

void KesActionsOutlineView::keyPressEvent(QKeyEvent *event)
{
    const std::shared_ptr<KesPrefsActionsViewController> controller = m_actionsViewController.lock();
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
