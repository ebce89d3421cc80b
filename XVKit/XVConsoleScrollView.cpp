#include "XVKit/XVConsoleScrollView.h"

#include <QWheelEvent>

XVConsoleScrollView::XVConsoleScrollView(QWidget *parent) : QTableView(parent) {}

void XVConsoleScrollView::wheelEvent(QWheelEvent *event)
{
    if (m_scrollingAllowed)
        QTableView::wheelEvent(event);
    else
        event->accept();
}
