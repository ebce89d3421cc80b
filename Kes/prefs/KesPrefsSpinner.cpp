/*
 * A timer advances one step counter, from which painting derives each spoke's shade, and the
 * timer's running state doubles as the on/off flag, so stopping repaints once more to clear the
 * last drawing.
 */
#include "Kes/prefs/KesPrefsSpinner.h"

#include "Kes/prefs/KesPrefsMetrics.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepIntervalMs = 80;
} // namespace

KesPrefsSpinner::KesPrefsSpinner(QWidget *parent) : QWidget(parent)
{
    m_timer.setInterval(kStepIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    setAccessibleName(QStringLiteral("Progress"));
}

void KesPrefsSpinner::startAnimation()
{
    if (!m_timer.isActive())
        m_timer.start();
    update();
}

void KesPrefsSpinner::stopAnimation()
{
    m_timer.stop();
    update();
}

QSize KesPrefsSpinner::sizeHint() const
{
    return {KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize};
}

void KesPrefsSpinner::paintEvent(QPaintEvent *)
{
    if (!isSpinning())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The newest spoke is the darkest; the others fade behind it.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        // At step 2, spoke 11 has age (2 - 11 + 12) % 12 = 3 and alpha 0.8; the oldest, at age 11,
        // keeps about 0.27.
        color.setAlphaF(1.0 - 0.8 * age / kSpokes);
        painter.setPen(QPen(color, side / 9.0, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(spoke * 360.0 / kSpokes);
        // The outer end plus half the pen width, 0.44 + 0.056 of the side, stays just within half
        // the side.
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
        painter.restore();
    }
}
