/*
 * Paints an image centred over a checkerboard, with fittedImageRect() giving the one rectangle
 * that clip, board and image share.
 */
#include "Kes/actionspane/KesSourceViewerImageView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QRect KesSourceViewerImageView::fittedImageRect() const
{
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0 || width() <= 24 || height() <= 24)
        return QRect();
    // The 1.0 stops enlargement. A 400x100 image in a 224x124 view gets min(0.5, 1.0, 1.0) = 0.5,
    // so 200x50 at (12, 37).
    const double scale =
        std::min({(width() - 24.0) / m_image.width(), (height() - 24.0) / m_image.height(), 1.0});
    const double w = m_image.width() * scale;
    const double h = m_image.height() * scale;
    const double x = (width() - w) / 2;
    const double y = (height() - h) / 2;
    const int left = int(std::floor(x));
    const int top = int(std::floor(y));
    // Edges round outward; the -1 is there because QRect's second corner is inclusive.
    return QRect(QPoint(left, top), QPoint(int(std::ceil(x + w)) - 1, int(std::ceil(y + h)) - 1));
}

void KesSourceViewerImageView::paintEvent(QPaintEvent *)
{
    const QRect rect = fittedImageRect();
    if (rect.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRect(rect);
    painter.fillRect(rect, QColor::fromRgbF(0.52, 0.52, 0.52));
    const QColor dark = QColor::fromRgbF(0.44, 0.44, 0.44);
    // Rounds the tile count up: a width of 20 needs 3 columns, and the clip cuts the overhang.
    for (int i = 0; i < (rect.width() + 7) / 8; ++i)
        for (int j = 0; j < (rect.height() + 7) / 8; ++j)
            if ((i + j) % 2 == 0)
                painter.fillRect(QRect(rect.x() + 8 * i, rect.y() + 8 * j, 8, 8), dark);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(rect, m_image);
}
