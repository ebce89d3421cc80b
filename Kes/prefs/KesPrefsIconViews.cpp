/*
 * Makes small icon pixmaps for the screen's pixel ratio and, for a tint, uses the picture's own
 * alpha as the mask for the colour.
 */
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
    // At a ratio of 2 the 16 point icon is requested at 32 device pixels.
    QPixmap pixmap = image.pixmap(QSize(size, size), ratio);
    if (!pixmap.isNull() && tintColor) {
        QPainter painter(&pixmap);
        // SourceIn keeps the fill only where the pixmap is already opaque, in proportion to its
        // alpha.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *tintColor);
    }
    view->setPixmap(pixmap);
    return view;
}

QPixmap KesPrefsIconViews::tintedPixmap(const QImage &artwork, const QColor &tint, int side, qreal scale)
{
    // A side of 16 at scale 1.5 gives 24 pixels; artwork that is not square is stretched to fit.
    const int pixels = qRound(side * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, pixels, pixels), artwork);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Set last, so the drawing above works in plain pixels.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}
