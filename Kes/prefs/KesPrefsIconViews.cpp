#include "Kes/prefs/KesPrefsIconViews.h"

#include "Kes/prefs/KesPrefsMetrics.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

QLabel *KesPrefsIconViews::iconViewWithImage(const QIcon &image, const std::optional<QColor> &tintColor)
{
    const int size = KesPrefsMetrics::iconSize;
    auto *view = new QLabel;
    view->setFixedSize(size, size);
    view->setAlignment(Qt::AlignCenter);
    const qreal ratio = view->devicePixelRatioF();
    QPixmap pixmap = image.pixmap(QSize(size, size), ratio);
    if (!pixmap.isNull() && tintColor) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *tintColor);
    }
    view->setPixmap(pixmap);
    return view;
}
