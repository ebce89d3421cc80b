#pragma once

// The rounded backdrop of a popup segment (and of the feedback window): the material, clipped to a
// continuous-corner outline with the configured corner radius, in the popup's light or dark appearance,
// with the segment's content in a container view on top. Buttons find their backdrop among their
// ancestors and clip their highlights to its outline.
//
// Where a compositing manager runs the material is translucent; where none does it is opaque, painted on
// exactly the physical pixels of outlinePixelsInWindow, and the window holding it takes the same pixels
// as its shape, so no pixel the shape keeps is left unpainted. Both follow the compositor as it comes
// and goes. Clicks on the backdrop outside any content are
// not taken: they go on to the window beneath the view. Main thread only.

#include "Kes/popup/KesAppearance.h"
#include "Platform/notification/NotificationCenter.h"

#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

class KesVisualEffectView;

namespace platform {
class Compositor;
}

class KesPopupWindowBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit KesPopupWindowBackgroundView(const QRect &frame = QRect(), QWidget *parent = nullptr);
    ~KesPopupWindowBackgroundView() override;

    /// The squircle of the rectangle with KesPopupConfig::cornerRadius().
    static QPainterPath maskPathForBounds(const QRectF &bounds);
    /// The outline of a backdrop with that frame in its window (logical pixels), on the window's physical
    /// pixels at that scale: every pixel the outline covers at least half, relative to the window.
    static QRegion outlinePixelsInWindow(const QRect &frame, qreal scale);

    KesVisualEffectView *effectView() const { return m_effectView; }
    QWidget *contentContainerView() const { return m_contentContainerView; }
    /// The outline of the current bounds, computed on first read when missing.
    QPainterPath maskPath() const;
    KesAppearanceName appearance() const { return m_appearance; }
    /// Whether the material is translucent (a compositor runs) or opaque and shaped.
    bool translucent() const;

    void setUpEffectView();
    void updateAppearance();
    void updateMask();
    void updateFrameDependentDrawing();
    void styleDidChange();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void compositorDidChange();

    KesVisualEffectView *m_effectView = nullptr;
    QWidget *m_contentContainerView = nullptr;
    mutable std::optional<QPainterPath> m_maskPath;
    mutable QRect m_maskBounds;
    KesAppearanceName m_appearance = KesAppearanceName::VibrantLight;
    platform::NotificationObservation m_configObservation;
    std::shared_ptr<platform::Compositor> m_compositor;
    int m_compositorToken = 0;
};
