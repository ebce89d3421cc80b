/*
 * Paints an image as a single-colour shape. Setting the image or the tint schedules a repaint;
 * paintEvent() then works out the pixel ratio, has shadedImage() build the tinted layer anew, and
 * draws it over the whole widget. The tint is read and written under a mutex, the image is not.
 */
#include "Kes/popup/KesShadedImageView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

KesShadedImageView::KesShadedImageView(QWidget *parent) : QWidget(parent)
{
    // Clicks go through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KesShadedImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QColor KesShadedImageView::tintColor() const
{
    const std::lock_guard<std::mutex> lock(m_tintMutex);
    return m_tintColor;
}

void KesShadedImageView::setTintColor(const QColor &color)
{
    {
        // The inner scope releases the lock before update() is called.
        const std::lock_guard<std::mutex> lock(m_tintMutex);
        m_tintColor = color;
    }
    update();
}

QImage KesShadedImageView::shadedImage(const QImage &image, const QColor &tint, const QSize &size,
                                       double ratio)
{
    // Rounded up so that no edge is cut: 15 points at a ratio of 1.5 are 22.5, so 23 pixels.
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (image.isNull() || pixels.isEmpty())
        return QImage();
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image);
    // Source-in keeps each pixel's coverage and replaces its colour, so antialiased edges stay smooth.
    QColor fill = tint;
    // Replaces any alpha the tint had.
    fill.setAlphaF(float(kTintAlpha));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(layer.rect(), fill);
    painter.end();
    // Set only after painting, so that the drawing above works in raw pixels.
    layer.setDevicePixelRatio(ratio);
    return layer;
}

void KesShadedImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Rendered into an image of a higher ratio, the painter's scale tells the ratio, not the widget's.
    const double ratio =
        std::max(painter.device()->devicePixelRatioF(), std::abs(painter.deviceTransform().m11()));
    const QImage shaded = shadedImage(m_image, tintColor(), size(), ratio);
    if (!shaded.isNull())
        painter.drawImage(QRectF(rect()), shaded);
}
