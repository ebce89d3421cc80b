#include "XVKit/XVGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Larger sides are refused before they are rounded to int; far more than any screen needs.
constexpr double kMaxImageSidePixels = 1 << 20;

// Qt keeps each screen's top-left corner at its native position and scales distances from it, so the
// physical pixels of a logical rectangle on a screen are its offset from that corner times the ratio.
QRectF physicalRect(const QScreen *screen, const QRect &logical)
{
    const double ratio = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    return QRectF(origin + (QPointF(logical.topLeft()) - origin) * ratio, QSizeF(logical.size()) * ratio);
}

QPointF physicalPoint(const QScreen *screen, QPointF logical)
{
    if (!screen)
        return logical;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (logical - origin) * screen->devicePixelRatio();
}

QScreen *firstScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

// Draws through the handler each time the icon is painted, so the drawing is made at the resolution of
// wherever it lands.
class DrawingHandlerIconEngine : public QIconEngine {
public:
    DrawingHandlerIconEngine(QSize size, XVDrawingHandler handler)
        : m_size(size), m_handler(std::move(handler))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        m_handler(*painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        if (!size.isEmpty()) {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return m_size.scaled(size, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {m_size}; }
    QIconEngine *clone() const override { return new DrawingHandlerIconEngine(m_size, m_handler); }
    QString key() const override { return QStringLiteral("XVDrawingHandler"); }

private:
    QSize m_size;
    XVDrawingHandler m_handler;
};

} // namespace

QPointF XVPointAdd(QPointF p, QPointF q)
{
    return QPointF(p.x() + q.x(), p.y() + q.y());
}

QPointF XVPointScale(QPointF p, double f)
{
    return QPointF(p.x() * f, p.y() * f);
}

QSizeF XVPointScale(QSizeF s, double f)
{
    return QSizeF(s.width() * f, s.height() * f);
}

double XVPointDistance(QPointF p, QPointF q)
{
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

QPointF XVRectCenter(const QRectF &rect)
{
    return QPointF(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
}

QRectF XVRectOffset(const QRectF &rect, QPointF offset)
{
    return QRectF(rect.x() + offset.x(), rect.y() + offset.y(), rect.width(), rect.height());
}

QRectF XVRectCenteredInRect(QSizeF size, const QRectF &rect)
{
    return QRectF(rect.x() + (rect.width() - size.width()) / 2,
                  rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height());
}

QRectF XVRectCenteredInSize(QSizeF inner, QSizeF outer)
{
    return QRectF((outer.width() - inner.width()) / 2, (outer.height() - inner.height()) / 2, inner.width(),
                  inner.height());
}

QRectF XVRectOutset(const QRectF &rect, double margin)
{
    return QRectF(rect.x() - margin, rect.y() - margin, rect.width() + 2 * margin,
                  rect.height() + 2 * margin);
}

QRectF XVRectScaledAboutCenter(const QRectF &rect, double factor)
{
    return QRectF(rect.x() + rect.width() * (1 - factor) / 2, rect.y() + rect.height() * (1 - factor) / 2,
                  rect.width() * factor, rect.height() * factor);
}

QRectF XVRectWithSize(double width, double height)
{
    return QRectF(0, 0, width, height);
}

QRectF XVAspectFitRect(double boxWidth, double boxHeight, double aspectWidth, double aspectHeight,
                       double scale)
{
    const double aspect = aspectWidth / aspectHeight;
    double width = 0;
    double height = 0;
    if (boxWidth / boxHeight > aspect) {
        width = boxWidth / scale;
        height = width / aspect;
    } else {
        height = boxHeight / scale;
        width = height * aspect;
    }
    return QRectF((boxWidth - width) / 2, (boxHeight - height) / 2, width, height);
}

double XVClamp(double value, double lower, double upper)
{
    if (value < lower)
        return lower;
    return std::min(value, upper);
}

double XVFirstScreenHeight()
{
    const QScreen *screen = firstScreen();
    return screen ? physicalRect(screen, screen->geometry()).height() : 0;
}

QRectF XVFlipRect(const QRectF &rect)
{
    return QRectF(rect.x(), XVFirstScreenHeight() - (rect.y() + rect.height()), rect.width(), rect.height());
}

QRectF XVVisibleFrameForPoint(QPointF unflippedPoint)
{
    const double x = unflippedPoint.x();
    const double y = unflippedPoint.y();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRectF frame = XVFlipRect(physicalRect(screen, screen->geometry()));
        // In unflipped coordinates the frame's y is its bottom edge.
        if (x >= frame.x() && x < frame.x() + frame.width() && y >= frame.y() &&
            y < frame.y() + frame.height())
            return XVFlipRect(physicalRect(screen, screen->availableGeometry()));
    }
    return QRectF();
}

QPointF XVCurrentMouseLocationFlipped()
{
    const QPoint logical = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(logical);
    return physicalPoint(screen ? screen : firstScreen(), QPointF(logical));
}

QPointF XVCurrentMouseLocation()
{
    const QPointF flipped = XVCurrentMouseLocationFlipped();
    return QPointF(flipped.x(), XVFirstScreenHeight() - flipped.y());
}

QIcon XVImageWithDrawingHandler(QSizeF size, XVDrawingHandler handler)
{
    // Also refuses NaN, which fails every comparison.
    if (!handler || !(size.width() > 0 && size.width() <= kMaxImageSidePixels) ||
        !(size.height() > 0 && size.height() <= kMaxImageSidePixels))
        return QIcon();
    const QSize pixels(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    return QIcon(new DrawingHandlerIconEngine(pixels, std::move(handler)));
}
