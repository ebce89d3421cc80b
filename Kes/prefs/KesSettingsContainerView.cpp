/*
 * Paints a plain section of a sheet; the constructor fixes the two border lines, while the faint
 * background can be switched later and asks for a repaint.
 */
#include "Kes/prefs/KesSettingsContainerView.h"

#include "Kes/prefs/KesPrefsColors.h"

#include <QPainter>

KesSettingsContainerView::KesSettingsContainerView(bool topBorder, bool bottomBorder, QWidget *parent)
    : QWidget(parent), m_drawsTopBorder(topBorder), m_drawsBottomBorder(bottomBorder)
{}

void KesSettingsContainerView::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    update();
}

void KesSettingsContainerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_drawsBackground)
        painter.fillRect(rect(), KesPrefsColors::isDark() ? QColor::fromRgbF(1, 1, 1, 0.04)
                                                          : QColor::fromRgbF(0, 0, 0, 0.035));
    // The half-pixel offsets keep the one-unit pen inside the first and last rows: at height 40
    // the lines run at 0.5 and 39.5.
    painter.setPen(QPen(KesPrefsColors::separator(this), 1));
    if (m_drawsTopBorder)
        painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    if (m_drawsBottomBorder)
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
