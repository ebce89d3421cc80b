/*
 * Draws a named symbol into a label as a pixmap tinted with the palette's text colour. The
 * constructor and both event handlers end in redraw(), which rebuilds the pixmap from
 * m_symbolName, so no drawn state needs invalidating.
 */
#include "Kes/prefs/KesPrefsSymbolView.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesPrefsMetrics.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

KesPrefsSymbolView::KesPrefsSymbolView(const QString &symbolName, QWidget *parent)
    : QLabel(parent), m_symbolName(symbolName)
{
    setFixedSize(KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize);
    setAlignment(Qt::AlignCenter);
    redraw();
}

void KesPrefsSymbolView::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        redraw();
}

bool KesPrefsSymbolView::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        redraw();
    return QLabel::event(event);
}

void KesPrefsSymbolView::redraw()
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is made in device pixels: an icon size of 20 at ratio 1.5 gives 30.
    const int side = qRound(KesPrefsMetrics::iconSize * ratio);
    const QImage symbol = KesSymbols::templateImageNamed(m_symbolName);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize fitted = symbol.size().scaled(side, side, Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted),
                          symbol);
        // SourceIn keeps the symbol's coverage and replaces its colour, so the fill tints only
        // what was drawn.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(KesPrefsMetrics::iconAlpha);
        painter.fillRect(pixmap.rect(), tint);
    }
    // Set after painting, so that the coordinates above stay device pixels.
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
}
