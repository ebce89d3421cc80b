#pragma once

// Draws a console row from its styled text (the model's XVConsoleController::StyledTextRole): each run in
// its own colour, one line, clipped at the column's edge.

#include <QStyledItemDelegate>

class XVConsoleEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
