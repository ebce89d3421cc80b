#include "XVKit/XVConsoleEntryDelegate.h"

#include "XVKit/XVAttributedString.h"
#include "XVKit/XVConsoleController.h"

#include <QApplication>
#include <QPainter>

void XVConsoleEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const auto text = index.data(XVConsoleController::StyledTextRole).value<XVAttributedString>();
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    qreal x = option.rect.left() + 4;
    const qreal baseline =
        option.rect.top() + (option.rect.height() + metrics.ascent() - metrics.descent()) / 2.0;
    const bool selected = option.state & QStyle::State_Selected;
    for (const XVAttributedString::Run &run : text.runs()) {
        const QBrush foreground = run.format.foreground();
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : (foreground.style() == Qt::NoBrush ? option.palette.color(QPalette::Text)
                                                                      : foreground.color()));
        const QString line = QString(run.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->drawText(QPointF(x, baseline), line);
        x += metrics.horizontalAdvance(line);
    }
    painter->restore();
}
