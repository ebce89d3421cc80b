#include "Kes/popup/KesPopupScreens.h"

#include "XVKit/XVGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

namespace {

// Left and bottom edges inside, right and top edges outside (y up).
bool containsPoint(const QRectF &frame, QPointF p)
{
    return p.x() >= frame.x() && p.x() < frame.x() + frame.width() && p.y() >= frame.y() &&
           p.y() < frame.y() + frame.height();
}

double distanceToRect(const QRectF &frame, QPointF p)
{
    const double dx = std::max({frame.left() - p.x(), 0.0, p.x() - frame.right()});
    const double dy = std::max({frame.top() - p.y(), 0.0, p.y() - frame.bottom()});
    return std::hypot(dx, dy);
}

// Qt keeps each screen's top-left corner at its native position and scales distances from it.
QRectF physicalFrame(const QScreen *screen)
{
    const QPointF origin = screen->geometry().topLeft();
    return QRectF(origin, QSizeF(screen->geometry().size()) * screen->devicePixelRatio());
}

// The screen whose physical frame holds the flipped physical point, else the nearest one.
const QScreen *screenForPhysicalPoint(QPointF p)
{
    const QScreen *nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRectF frame = physicalFrame(screen);
        if (frame.contains(p))
            return screen;
        const double d = distanceToRect(frame, p);
        if (d < best) {
            best = d;
            nearest = screen;
        }
    }
    return nearest;
}

QPointF logicalFromPhysical(const QScreen *screen, QPointF p)
{
    if (!screen)
        return p;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (p - origin) / screen->devicePixelRatio();
}

} // namespace

double KesPopupScreens::flipHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        screen = screens.first();
    if (!screen)
        return 0;
    const QRect geometry = screen->geometry();
    return geometry.y() + geometry.height();
}

QRectF KesPopupScreens::toGlobal(const QRectF &popupRect)
{
    return QRectF(popupRect.x(), flipHeight() - (popupRect.y() + popupRect.height()), popupRect.width(),
                  popupRect.height());
}

QPointF KesPopupScreens::pointToGlobal(QPointF popupPoint)
{
    return QPointF(popupPoint.x(), flipHeight() - popupPoint.y());
}

QPointF KesPopupScreens::pointerLocation()
{
    return pointFromGlobal(QPointF(QCursor::pos()));
}

QRectF KesPopupScreens::visibleFrameForPoint(QPointF popupPoint)
{
    QList<QRectF> frames;
    QList<QRectF> visible;
    for (const QScreen *screen : QGuiApplication::screens()) {
        frames.append(fromGlobal(QRectF(screen->geometry())));
        visible.append(fromGlobal(QRectF(screen->availableGeometry())));
    }
    return visibleFrameForPoint(popupPoint, frames, visible);
}

QRectF KesPopupScreens::visibleFrameForPoint(QPointF popupPoint, const QList<QRectF> &screenFrames,
                                             const QList<QRectF> &visibleFrames)
{
    qsizetype nearest = -1;
    double best = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < screenFrames.size() && i < visibleFrames.size(); ++i) {
        if (containsPoint(screenFrames[i], popupPoint))
            return visibleFrames[i];
        const double d = distanceToRect(screenFrames[i], popupPoint);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest < 0 ? QRectF() : visibleFrames[nearest];
}

QPointF KesPopupScreens::pointFromPhysical(QPointF unflippedPhysicalPoint)
{
    const QPointF flipped(unflippedPhysicalPoint.x(), XVFirstScreenHeight() - unflippedPhysicalPoint.y());
    return pointFromGlobal(logicalFromPhysical(screenForPhysicalPoint(flipped), flipped));
}

QRectF KesPopupScreens::rectFromFlippedPhysical(const QRectF &flippedPhysicalRect)
{
    const QScreen *screen = screenForPhysicalPoint(flippedPhysicalRect.center());
    const QPointF topLeft = logicalFromPhysical(screen, flippedPhysicalRect.topLeft());
    const QPointF bottomRight = logicalFromPhysical(screen, flippedPhysicalRect.bottomRight());
    return fromGlobal(QRectF(topLeft, bottomRight));
}
