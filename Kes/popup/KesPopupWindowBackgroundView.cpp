#include "Kes/popup/KesPopupWindowBackgroundView.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesVisualEffectView.h"
#include "Platform/compositor/Compositor.h"
#include "XVKit/XVDrawing.h"

#include <QPolygon>
#include <QRegion>
#include <QResizeEvent>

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
    const bool see = translucent();
    m_effectView->setTranslucent(see);
    // Without a compositor the corners outside the outline would show black: the view is shaped instead.
    if (see || rect().isEmpty())
        clearMask();
    else
        setMask(QRegion(m_maskPath->toFillPolygon().toPolygon()));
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
