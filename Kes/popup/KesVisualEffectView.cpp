#include "Kes/popup/KesVisualEffectView.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "XVKit/XVDrawing.h"

#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>

namespace {

constexpr double kOutlineWidth = 1.0;
// Nothing on X11 blurs what lies behind a window, so the fill itself has to keep the text behind a bar or
// a menu from showing through: nearly opaque.
constexpr float kTranslucentAlpha = 0.96f;

} // namespace

KesVisualEffectView::KesVisualEffectView(QWidget *parent) : QWidget(parent)
{
    // Only the outline is painted; the corners outside it stay clear.
    setAttribute(Qt::WA_NoSystemBackground);
}

void KesVisualEffectView::setMaterial(int material)
{
    m_material = material;
    update();
}

void KesVisualEffectView::setAppearance(KesAppearanceName appearance)
{
    m_appearance = appearance;
    update();
}

void KesVisualEffectView::setMaskPath(const QPainterPath &path)
{
    m_maskPath = path;
    update();
}

void KesVisualEffectView::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

QColor KesVisualEffectView::fillColor(KesAppearanceName appearance)
{
    return KesAppearance::isDarkAppearance(appearance) ? QColor::fromRgbF(0.15f, 0.15f, 0.17f)
                                                       : QColor::fromRgbF(0.95f, 0.96f, 0.97f);
}

QColor KesVisualEffectView::opaqueBorderColor(KesAppearanceName appearance)
{
    // Opaque, and far enough from both the fill and a white or black document to be seen on either.
    return KesAppearance::isDarkAppearance(appearance) ? QColor::fromRgbF(0.45f, 0.45f, 0.47f)
                                                       : QColor::fromRgbF(0.6f, 0.6f, 0.62f);
}

void KesVisualEffectView::paintEvent(QPaintEvent *)
{
    if (m_maskPath.isEmpty())
        return;
    if (!m_translucent) {
        paintOpaque();
        return;
    }
    const bool dark = KesAppearance::isDarkAppearance(m_appearance);
    QColor fill = fillColor(m_appearance);
    fill.setAlphaF(kTranslucentAlpha);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillPath(m_maskPath, fill);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Outlines as the appearance preview draws them: on a dark desktop a dark outer line and a light inner
    // one, else one faint line in the popup's own contrast colour. Drawn inside the outline, so nothing is
    // cut off at the view's edges.
    const QRectF bounds = m_maskPath.boundingRect();
    const double radius = KesPopupConfig::cornerRadius();
    const auto stroke = [&](double inset, const QColor &color) {
        const QPainterPath line = XVDrawing::squircleWithFrame(bounds.adjusted(inset, inset, -inset, -inset),
                                                               std::max(0.0, radius - inset));
        painter.strokePath(line, QPen(color, kOutlineWidth));
    };
    const double half = kOutlineWidth / 2;
    if (KesPopupConfig::systemDark()) {
        stroke(half + kOutlineWidth, QColor::fromRgbF(1, 1, 1, 0.3f));
        stroke(half, QColor::fromRgbF(0, 0, 0, 0.5f));
    } else {
        stroke(half, dark ? QColor::fromRgbF(1, 1, 1, 0.2f) : QColor::fromRgbF(0, 0, 0, 0.2f));
    }
}

void KesVisualEffectView::paintOpaque()
{
    // Without a compositor the window is shaped to these very pixels: each of them is painted, the ones
    // on the edge in the border colour, and anti-aliasing is left out, since a half-covered pixel would
    // show the black behind it.
    QPainter painter(this);
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    // The scale of the device painted on (the window's backing store, or an image a test renders into).
    const qreal scale = painter.deviceTransform().m11();
    const QRegion pixels = KesPopupWindowBackgroundView::outlinePixelsInWindow(QRect(origin, size()), scale);
    const QRegion inner = pixels.intersected(pixels.translated(1, 0))
                              .intersected(pixels.translated(-1, 0))
                              .intersected(pixels.translated(0, 1))
                              .intersected(pixels.translated(0, -1));
    // Physical pixels of the window.
    painter.setWorldTransform(QTransform().translate(-origin.x(), -origin.y()).scale(1 / scale, 1 / scale));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor fill = fillColor(m_appearance);
    for (const QRect &r : inner)
        painter.fillRect(r, fill);
    const QColor border = opaqueBorderColor(m_appearance);
    for (const QRect &r : pixels.subtracted(inner))
        painter.fillRect(r, border);
}
