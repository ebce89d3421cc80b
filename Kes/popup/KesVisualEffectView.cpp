#include "Kes/popup/KesVisualEffectView.h"

#include "Kes/popup/KesPopupConfig.h"
#include "XVKit/XVDrawing.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr double kOutlineWidth = 1.0;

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

void KesVisualEffectView::paintEvent(QPaintEvent *)
{
    if (m_maskPath.isEmpty())
        return;
    const bool dark = KesAppearance::isDarkAppearance(m_appearance);
    QColor fill = dark ? QColor::fromRgbF(0.15f, 0.15f, 0.17f) : QColor::fromRgbF(0.95f, 0.96f, 0.97f);
    fill.setAlphaF(m_translucent ? 0.9f : 1.0f);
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
