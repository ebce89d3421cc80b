/*
 * Paints a one-pixel line over the plain widget background.
 */
#include "Kes/actionspane/KesFooterView.h"

#include <QPainter>
#include <QPalette>

KesFooterView::KesFooterView(QWidget *parent) : QWidget(parent) {}

void KesFooterView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    // The half-pixel offset centres the one-pixel pen on the top pixel row.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}
