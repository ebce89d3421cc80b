/*
 * Measures and paints the tip's text on a filled box. paintEvent calls the same measureText that
 * serves for sizing the window, so the drawn block matches the space planned for it as long as
 * both use the same font.
 */
#include "XVKit/XVTipWindowView.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kBackgroundWhiteLevel = 0.9;
constexpr double kDarkBackgroundWhiteLevel = 0.2;
constexpr double kDarkTextWhiteLevel = 0.92;
// Large enough never to wrap or clip, small enough for the layout's fixed-point arithmetic.
constexpr double kUnboundedExtent = 1.0e6;

} // namespace

XVTipWindowView::XVTipWindowView(QWidget *parent) : QWidget(parent) {}

QSizeF XVTipWindowView::measureText(const QString &text, const QFont &font)
{
    // Returns before any font metrics are made; the caller's insets and minimum height still give
    // an empty tip a visible size.
    if (text.isEmpty())
        return QSizeF(0, 0);
    const QFontMetricsF metrics(font);
    return metrics
        .boundingRect(QRectF(0, 0, kUnboundedExtent, kUnboundedExtent), Qt::AlignLeft | Qt::AlignTop, text)
        .size();
}

void XVTipWindowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double background = m_dark ? kDarkBackgroundWhiteLevel : kBackgroundWhiteLevel;
    painter.fillRect(rect(), QColor::fromRgbF(background, background, background));
    // Centres the block as a whole while its lines stay left-aligned within it. In a 47-wide
    // widget, text 40.2 wide starts at 3.4. The flags match those in measureText, so the lines are
    // laid out as they were measured.
    const QSizeF textSize = measureText(m_text, font());
    const QRectF textRect(QPointF((width() - textSize.width()) / 2, (height() - textSize.height()) / 2),
                          textSize);
    painter.setFont(font());
    painter.setPen(m_dark ? QColor::fromRgbF(kDarkTextWhiteLevel, kDarkTextWhiteLevel, kDarkTextWhiteLevel)
                          : QColor(Qt::black));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, m_text);
}
