#include "XVKit/XVSpinningProgressIndicator.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

constexpr double kLineWidthFraction = 0.0859375;
constexpr double kInnerRadiusFraction = 0.234375;
constexpr double kOuterRadiusFraction = 0.421875;

} // namespace

XVSpinningProgressIndicator::XVSpinningProgressIndicator(QWidget *parent) : QWidget(parent) {}

XVSpinningProgressIndicator::XVSpinningProgressIndicator(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
}

XVSpinningProgressIndicator::~XVSpinningProgressIndicator()
{
    if (m_timer)
        m_timer->invalidate();
}

void XVSpinningProgressIndicator::startAnimation()
{
    if (m_animating)
        return;
    if (isInWindow())
        show();
    actuallyStartAnimation();
    m_animating = true;
}

void XVSpinningProgressIndicator::stopAnimation()
{
    actuallyStopAnimation();
    hide();
    m_animating = false;
}

void XVSpinningProgressIndicator::actuallyStartAnimation()
{
    if (!isInWindow())
        return;
    if (m_timer)
        m_timer->invalidate();
    // Qt timers also fire in the nested event loops of open menus and drags, so the ring keeps turning.
    const QPointer<XVSpinningProgressIndicator> weakSelf(this);
    m_timer = XVBlockTimer::timerWithTimeInterval(
        kStepIntervalSeconds,
        [weakSelf] {
            if (weakSelf)
                weakSelf->updateFrame(weakSelf->m_timer.get());
        },
        true);
    m_timer->schedule();
}

void XVSpinningProgressIndicator::actuallyStopAnimation()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    update();
}

void XVSpinningProgressIndicator::updateFrame(XVBlockTimer *)
{
    // A ring of no fins has nothing to turn (and the modulo would divide by zero).
    m_position = m_numFins > 0 ? (m_position + 1) % m_numFins : 0;
    update();
}

bool XVSpinningProgressIndicator::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        viewDidMoveToWindow();
    return handled;
}

void XVSpinningProgressIndicator::viewDidMoveToWindow()
{
    if (isInWindow() && m_animating) {
        // Reparenting hides a widget; an animating indicator is one the caller asked to be shown.
        show();
        actuallyStartAnimation();
    } else if (!isInWindow()) {
        actuallyStopAnimation();
    }
}

void XVSpinningProgressIndicator::paintEvent(QPaintEvent *)
{
    if (m_numFins < 1)
        return;
    const double size = std::max(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // Qt's y axis points down, so a positive rotation here turns clockwise on the screen and "up" is -y.
    const double step = 360.0 / m_numFins;
    painter.rotate(step * m_position);
    QPen pen;
    pen.setWidthF(size * kLineWidthFraction);
    pen.setCapStyle(Qt::RoundCap);
    const QLineF fin(0, -size * kInnerRadiusFraction, 0, -size * kOuterRadiusFraction);
    for (int i = 0; i < m_numFins; ++i) {
        QColor color = m_color;
        color.setAlphaF(1.0 - static_cast<double>(i) / m_numFins);
        pen.setColor(color);
        painter.setPen(pen);
        painter.drawLine(fin);
        // Each fainter fin trails counter-clockwise behind the one before.
        painter.rotate(-step);
    }
}
