#pragma once

// The Appearance box's live picture: a popup bar over a selected sample word, drawn with the popup's own
// button drawing, mask path and geometry from the popup configuration, so that every change of size,
// style and position shows at once. It has no state: each paint reads the configuration, and the
// configuration's change notification repaints it.

#include "Kes/popup/KesIcon.h"

#include "Platform/notification/NotificationCenter.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class KesPrefsAppearancePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit KesPrefsAppearancePreviewView(QWidget *parent = nullptr);
    ~KesPrefsAppearancePreviewView() override;

    /// One sample button of the bar.
    struct SampleButton {
        KesIcon::Ptr icon;
        QString title;
        bool highlighted = false;
        bool disabled = false;
    };
    /// Search (an icon, highlighted), Cut, Copy, Paste, and a dictionary icon; made once.
    static const QList<SampleButton> &fallbackButtons();
    /// The localized "Example".
    static QString sampleText();

    struct Geometry {
        QRectF barRect;
        QRectF textRect;
    };
    /// Where the bar and the word go in a view of that size (top-left origin): centred across (10 from the
    /// left when the bar is too wide), the pair centred vertically, the bar never closer than 4 to the edge
    /// it faces.
    static Geometry geometryForBounds(const QSizeF &bounds, double barWidth, double barHeight,
                                      const QSizeF &textSize, bool under, double popupSize,
                                      double pointerDistance);
    /// The bar's width for the sample buttons at the current popup size.
    static double barWidth();
    /// The geometry for this view's bounds and the current configuration.
    Geometry currentGeometry() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawBar(QPainter &painter, const QRectF &barRect, const QPainterPath &barPath) const;
    static QFont sampleFont();

    platform::NotificationCenter::Token m_observer = 0;
};
