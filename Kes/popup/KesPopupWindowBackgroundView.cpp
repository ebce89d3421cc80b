#include "Kes/popup/KesPopupWindowBackgroundView.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesVisualEffectView.h"
#include "Platform/compositor/Compositor.h"
#include "XVKit/XVDrawing.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QTransform>

#include <cmath>

namespace {

// Scaled edges that miss a whole pixel by rounding error still count as whole.
constexpr double kEdgeTolerance = 1e-6;

} // namespace

KesPopupWindowBackgroundView::KesPopupWindowBackgroundView(const QRect &frame, QWidget *parent)
    : QWidget(parent), m_contentContainerView(new QWidget(this))
{
    setGeometry(frame);
    setAttribute(Qt::WA_NoSystemBackground);
    m_contentContainerView->setGeometry(rect());
    setUpEffectView();
    m_compositor = platform::Compositor::shared();
    m_compositorToken = m_compositor->addObserver([this] { compositorDidChange(); });
    updateFrameDependentDrawing();
    updateAppearance();
    m_configObservation =
        platform::NotificationObservation(KesPopupConfigDidChangeNotification, nullptr,
                                          [this](const platform::Notification &) { styleDidChange(); });
}

KesPopupWindowBackgroundView::~KesPopupWindowBackgroundView()
{
    m_compositor->removeObserver(m_compositorToken);
}

QPainterPath KesPopupWindowBackgroundView::maskPathForBounds(const QRectF &bounds)
{
    return XVDrawing::squircleWithFrame(bounds, KesPopupConfig::cornerRadius());
}

QRegion KesPopupWindowBackgroundView::outlinePixelsInWindow(const QRect &frame, qreal scale)
{
    if (frame.isEmpty() || scale <= 0)
        return {};
    // Rasterised at the screen's scale, where the window's shape lives: an outline rounded in logical
    // pixels lands a pixel off the painting at a fractional scale.
    const QPainterPath outline = QTransform::fromScale(scale, scale).map(maskPathForBounds(QRectF(frame)));
    const QRect box = outline.boundingRect().toAlignedRect();
    QImage coverage(box.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-box.topLeft());
        painter.fillPath(outline, Qt::black);
    }
    // Only pixels wholly inside the frame: at a fractional scale a frame's edge can fall mid-pixel, and
    // the toolkit clips a view's painting to its frame rounded either way.
    const QRectF physical(frame.x() * scale, frame.y() * scale, frame.width() * scale,
                          frame.height() * scale);
    const int left = int(std::ceil(physical.left() - kEdgeTolerance));
    const int top = int(std::ceil(physical.top() - kEdgeTolerance));
    const int right = int(std::floor(physical.right() + kEdgeTolerance));
    const int bottom = int(std::floor(physical.bottom() + kEdgeTolerance));
    QRegion pixels;
    for (int y = 0; y < box.height(); ++y) {
        const uchar *line = coverage.constScanLine(y);
        int x = 0;
        while (x < box.width()) {
            while (x < box.width() && line[x] < 128)
                ++x;
            const int start = x;
            while (x < box.width() && line[x] >= 128)
                ++x;
            if (x > start)
                pixels += QRect(box.x() + start, box.y() + y, x - start, 1);
        }
    }
    return pixels.intersected(QRect(left, top, right - left, bottom - top));
}

QPainterPath KesPopupWindowBackgroundView::maskPath() const
{
    // A hidden view hears of its new size only when shown; its outline is read before that.
    if (!m_maskPath || m_maskBounds != rect()) {
        m_maskPath = maskPathForBounds(QRectF(rect()));
        m_maskBounds = rect();
    }
    return *m_maskPath;
}

bool KesPopupWindowBackgroundView::translucent() const
{
    return m_compositor->isRunning();
}

void KesPopupWindowBackgroundView::setUpEffectView()
{
    if (m_effectView)
        return;
    m_contentContainerView->setParent(nullptr);
    m_effectView = new KesVisualEffectView(this);
    m_effectView->setGeometry(rect());
    m_effectView->setBlendingMode(KesVisualEffectView::kBlendingModeBehindWindow);
    m_effectView->setState(KesVisualEffectView::kStateActive);
    m_contentContainerView->setParent(m_effectView);
    m_contentContainerView->show();
    m_effectView->show();
}

void KesPopupWindowBackgroundView::updateAppearance()
{
    m_appearance = KesPopupConfig::popupAppearance();
    m_effectView->setAppearance(m_appearance);
    m_effectView->setMaterial(KesVisualEffectView::kMaterialSidebar);
    update();
}

void KesPopupWindowBackgroundView::updateMask()
{
    m_maskPath = maskPathForBounds(QRectF(rect()));
    m_maskBounds = rect();
    m_effectView->setMaskPath(*m_maskPath);
    // No mask of its own: a widget mask is rounded in logical pixels and would clip pixels the window's
    // shape keeps. Without a compositor the material paints the outline's pixels and the window is shaped.
    m_effectView->setTranslucent(translucent());
}

void KesPopupWindowBackgroundView::updateFrameDependentDrawing()
{
    m_effectView->setGeometry(rect());
    m_contentContainerView->setGeometry(rect());
    updateMask();
}

void KesPopupWindowBackgroundView::styleDidChange()
{
    setUpEffectView();
    updateFrameDependentDrawing();
    updateAppearance();
}

void KesPopupWindowBackgroundView::compositorDidChange()
{
    updateMask();
    update();
}

void KesPopupWindowBackgroundView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateFrameDependentDrawing();
}
