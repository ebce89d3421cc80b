/*
 * Paints a grid cell in two layers, the selection frame and then the icon, and takes the cell size
 * from the view. The view's focus decides the frame's colour, so the view must repaint when focus
 * changes.
 */
#include "Kes/iconpicker/KesIconPickerGridItemDelegate.h"

#include "Kes/iconpicker/KesIconPickerGridModel.h"
#include "Kes/prefs/KesPrefsColors.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QListView>
#include <QPainter>

void KesIconPickerGridItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(option.rect).adjusted(1, 1, -1, -1);
    if (option.state & QStyle::State_Selected) {
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        const bool focused = view && view->hasFocus() && view->isActiveWindow();
        const QColor color = focused ? KesPrefsColors::accent(view) : KesPrefsColors::tertiaryLabel(view);
        QColor fill = color;
        fill.setAlphaF(kFillAlpha);
        painter->setPen(QPen(color, kBorderWidth));
        painter->setBrush(fill);
        // The pen is centred on the outline, so moving it in by half the 2-point border keeps the
        // stroke inside the cell.
        const double half = kBorderWidth / 2;
        painter->drawRoundedRect(cell.adjusted(half, half, -half, -half), kCornerRadius, kCornerRadius);
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        const double side = KesIconPickerGridModel::kIconHeight;
        // A 42 by 42 cell at the origin has its centre at 21, so the icon starts at 8 and spans
        // 26.
        const QRectF target(cell.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        icon.paint(painter, target.toAlignedRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    painter->restore();
}

QSize KesIconPickerGridItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const auto *view = qobject_cast<const QListView *>(option.widget);
    // Falls back to the unstretched cell size without a list view or a set grid size.
    return view && view->gridSize().isValid() ? view->gridSize() : QSize(42, 42);
}
