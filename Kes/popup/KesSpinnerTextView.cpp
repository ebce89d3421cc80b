/*
 * Draws a single line of text in the feedback window and measures it beforehand. The setters store
 * the text and the colour under m_mutex and then ask for a repaint; paintEvent() reads both back
 * through the locking getters and works on its own copies. sizeOfText() uses the same font as the
 * painting, so a frame computed from it fits the drawn line.
 */
#include "Kes/popup/KesSpinnerTextView.h"

#include "Kes/popup/KesPopupConfig.h"

#include <QFontMetricsF>
#include <QPainter>

KesSpinnerTextView::KesSpinnerTextView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString KesSpinnerTextView::text() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

void KesSpinnerTextView::setText(const QString &text)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_text = text;
    }
    update();
}

QColor KesSpinnerTextView::textColor() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_textColor;
}

void KesSpinnerTextView::setTextColor(const QColor &color)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_textColor = color;
    }
    update();
}

QSizeF KesSpinnerTextView::sizeOfText(const QString &text)
{
    const QFontMetricsF metrics(KesPopupConfig::textAttributes().font);
    // An empty text has no width but still the full line height.
    return {text.isEmpty() ? 0.0 : metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()};
}

void KesSpinnerTextView::paintEvent(QPaintEvent *)
{
    const QString line = text();
    if (line.isEmpty())
        return;
    const KesTextAttributes attributes = KesPopupConfig::textAttributes();
    QColor color = textColor();
    // This replaces whatever alpha the stored colour had; the two are not multiplied.
    color.setAlphaF(float(kTextAlpha));
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(attributes.font);
    painter.setPen(color);
    // The line box fills the view: the baseline sits one descent above its bottom.
    painter.drawText(QPointF(0, height() - QFontMetricsF(attributes.font).descent()), line);
}
