#include "XVKit/XVDraggableImageView.h"

#include <QMouseEvent>
#include <QWindow>

XVDraggableImageView::XVDraggableImageView(QWidget *parent) : QLabel(parent) {}

void XVDraggableImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !mouseDownCanMoveWindow()) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    // The window manager moves the window when it can (it knows about edges and other screens); where it
    // cannot (no window manager, offscreen), the window follows the mouse here.
    QWidget *top = window();
    if (QWindow *handle = top->windowHandle(); handle && handle->startSystemMove()) {
        m_dragging = false;
        return;
    }
    m_dragging = true;
    m_pressOffset = event->globalPosition().toPoint() - top->pos();
}

void XVDraggableImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    event->accept();
    window()->move(event->globalPosition().toPoint() - m_pressOffset);
}

void XVDraggableImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
