#pragma once

// The popup's material behind its content. X11 has no portable behind-window blur, so the material is a
// fill: translucent where a compositing manager blends it with what lies behind, with a hairline outline;
// opaque where none runs, painted on the physical pixels the window is shaped to (see
// KesPopupWindowBackgroundView) with a crisp one-pixel border.

#include "Kes/popup/KesAppearance.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class KesVisualEffectView : public QWidget {
    Q_OBJECT
public:
    /// Blends with what lies behind the window (the only mode drawn here).
    static constexpr int kBlendingModeBehindWindow = 0;
    static constexpr int kStateActive = 1;
    /// The sidebar material of the popup.
    static constexpr int kMaterialSidebar = 7;

    explicit KesVisualEffectView(QWidget *parent = nullptr);

    int blendingMode() const { return m_blendingMode; }
    void setBlendingMode(int mode) { m_blendingMode = mode; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    int material() const { return m_material; }
    void setMaterial(int material);
    KesAppearanceName appearance() const { return m_appearance; }
    void setAppearance(KesAppearanceName appearance);
    /// The outline the material fills, in this view's coordinates; empty fills nothing.
    QPainterPath maskPath() const { return m_maskPath; }
    void setMaskPath(const QPainterPath &path);
    /// Translucent (a compositor runs) or opaque.
    bool translucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    /// The material's colour in the appearance (opaque).
    static QColor fillColor(KesAppearanceName appearance);
    /// The one-pixel border of the opaque material.
    static QColor opaqueBorderColor(KesAppearanceName appearance);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintOpaque();

    int m_blendingMode = kBlendingModeBehindWindow;
    int m_state = kStateActive;
    int m_material = kMaterialSidebar;
    KesAppearanceName m_appearance = KesAppearanceName::VibrantLight;
    QPainterPath m_maskPath;
    bool m_translucent = true;
};
