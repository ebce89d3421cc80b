#pragma once

// The soft shadow under the popup's backdrops where a compositing manager runs: a blurred, darkened copy
// of the outlines, a little lower, drawn in the window's own transparent margin. The backdrops paint their
// material over it, so only the part outside the outlines shows. Without a compositor there is no
// shadow: the windows are shaped and the opaque material has a border instead.

#include <QImage>
#include <QList>
#include <QRect>

class KesPopupShadow {
public:
    /// How far a shadowed window reaches beyond its backdrops on every side, in points.
    static constexpr int kMarginPoints = 10;

    /// The shadow of backdrops with these frames (logical pixels of the window), as an image of the
    /// window's size at that scale. The last image is kept: asking again for the same frames is cheap.
    QImage imageForFrames(const QList<QRect> &frames, const QSize &windowSize, qreal scale);

private:
    QList<QRect> m_frames;
    QSize m_windowSize;
    qreal m_scale = 0;
    QImage m_image;
};
