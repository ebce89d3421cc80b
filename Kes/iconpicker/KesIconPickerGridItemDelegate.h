#pragma once

// Draws one cell of the icon picker's grid: the icon at 26 points in the middle of a rounded cell, and a
// selected cell with a 2-point border and a faint fill of the accent colour while the grid has the
// keyboard focus in the active window, of the tertiary label colour otherwise.

#include <QStyledItemDelegate>

class KesIconPickerGridItemDelegate : public QStyledItemDelegate {
public:
    static constexpr double kCornerRadius = 5;
    static constexpr double kBorderWidth = 2;
    static constexpr double kFillAlpha = 0.15;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
