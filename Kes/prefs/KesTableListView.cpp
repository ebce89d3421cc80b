/*
 * Maps four keys to delegate methods through a member pointer, so that accepting the event and
 * calling the delegate are written once for all of them. The keypad's Qt::Key_Enter is not among
 * them and goes to QTableView.
 */
#include "Kes/prefs/KesTableListView.h"

#include "Kes/prefs/KesTableListViewDelegate.h"

#include <QKeyEvent>

KesTableListView::KesTableListView(QWidget *parent) : QTableView(parent) {}

void KesTableListView::setTableListDelegate(std::weak_ptr<KesTableListViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void KesTableListView::keyPressEvent(QKeyEvent *event)
{
    void (KesTableListViewDelegate::*method)(KesTableListView *) = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
        method = &KesTableListViewDelegate::tableViewReturnKeyPressed;
        break;
    case Qt::Key_Backspace:
        method = &KesTableListViewDelegate::tableViewDeleteKeyPressed;
        break;
    case Qt::Key_Delete:
        method = &KesTableListViewDelegate::tableViewForwardDeleteKeyPressed;
        break;
    case Qt::Key_Space:
        method = &KesTableListViewDelegate::tableViewSpaceBarPressed;
        break;
    default:
        QTableView::keyPressEvent(event);
        return;
    }
    // Accepted before the delegate is looked up, so the key stops here even without one. The
    // locked pointer keeps the delegate alive during the call.
    event->accept();
    if (const std::shared_ptr<KesTableListViewDelegate> delegate = m_delegate.lock())
        (delegate.get()->*method)(this);
}
