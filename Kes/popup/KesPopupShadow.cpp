#include "Kes/popup/KesPopupShadow.h"

#include "Kes/popup/KesPopupWindowBackgroundView.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kBlurRadiusPoints = 6;
constexpr double kOffsetYPoints = 2;
constexpr double kOpacity = 0.3;

// One pass of a box blur over the alpha of a premultiplied black image, along rows or columns. Three
// passes come close to a Gaussian.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int span = 2 * radius + 1;
    std::vector<int> in(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(horizontal ? line : i));
            in[size_t(i)] = qAlpha(row[horizontal ? i : line]);
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? in[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            const int a = sum / span;
            QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(horizontal ? line : i));
            row[horizontal ? i : line] = qRgba(0, 0, 0, a);
            const int out = i - radius;
            const int next = i + radius + 1;
            sum += (next < length ? in[size_t(next)] : 0) - (out >= 0 ? in[size_t(out)] : 0);
        }
    }
}

} // namespace

QImage KesPopupShadow::imageForFrames(const QList<QRect> &frames, const QSize &windowSize, qreal scale)
{
    if (frames == m_frames && windowSize == m_windowSize && scale == m_scale)
        return m_image;
    m_frames = frames;
    m_windowSize = windowSize;
    m_scale = scale;
    m_image = QImage((QSizeF(windowSize) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    if (m_image.isNull())
        return m_image;
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(QTransform::fromScale(scale, scale).translate(0, kOffsetYPoints));
        for (const QRect &frame : frames)
            painter.fillPath(KesPopupWindowBackgroundView::maskPathForBounds(QRectF(frame)),
                             QColor::fromRgbF(0, 0, 0, float(kOpacity)));
    }
    const int radius = std::max(1, int(std::lround(kBlurRadiusPoints * scale / 3)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(m_image, radius, true);
        boxBlur(m_image, radius, false);
    }
    m_image.setDevicePixelRatio(scale);
    return m_image;
}
