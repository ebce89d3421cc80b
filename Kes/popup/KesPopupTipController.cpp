#include "Kes/popup/KesPopupTipController.h"

#include "Kes/popup/KesAppearance.h"
#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupTipControllerDelegate.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "XVKit/XVAdditions.h"
#include "XVKit/XVBlockTimer.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVTipWindow.h"
#include "XVKit/XVTipWindowView.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kDisableToolTipsKey = QStringLiteral("DisableToolTips");
constexpr double kTipInsetPoints = 6;
constexpr double kMinimumTipHeightPoints = 20;

} // namespace

KesPopupTipController::KesPopupTipController(TimerMaker timerMaker)
    : m_timerMaker(std::move(timerMaker)), m_tipWindow(std::make_unique<XVTipWindow>()),
      m_self(std::make_shared<KesPopupTipController *>(this))
{
    XVAdditions::setAlphaValue(m_tipWindow.get(), 0);
}

KesPopupTipController::~KesPopupTipController()
{
    stopTimers();
}

bool KesPopupTipController::showTimerPending() const
{
    return m_showTimer && m_showTimer->isValid();
}

bool KesPopupTipController::noSelectionTimerPending() const
{
    return m_noSelectionTimer && m_noSelectionTimer->isValid();
}

bool KesPopupTipController::tipsDisabled()
{
    return XVDefaults::defaults().boolForKey(kDisableToolTipsKey);
}

QSizeF KesPopupTipController::tipSizeForText(const QString &text)
{
    const QSizeF measured = XVTipWindowView::measureText(text, XVTipWindow::tipFont());
    return QSizeF(std::ceil(measured.width()) + kTipInsetPoints,
                  std::max(std::ceil(measured.height()) + kTipInsetPoints, kMinimumTipHeightPoints));
}

std::shared_ptr<XVBlockTimer> KesPopupTipController::startTimer(double seconds, std::function<void()> block)
{
    if (m_timerMaker)
        return m_timerMaker(seconds, std::move(block));
    return XVBlockTimer::scheduledTimerWithTimeInterval(seconds, std::move(block), false);
}

void KesPopupTipController::stopTimers()
{
    if (m_showTimer)
        m_showTimer->invalidate();
    if (m_noSelectionTimer)
        m_noSelectionTimer->invalidate();
    m_showTimer.reset();
    m_noSelectionTimer.reset();
}

void KesPopupTipController::selectionChangedToButton(KesPopupWindowButton *button, bool suppressTip)
{
    if (button || suppressTip) {
        scheduleTipForButton(suppressTip ? nullptr : button);
        return;
    }
    stopTimers();
    const std::weak_ptr<KesPopupTipController *> weakSelf = m_self;
    m_noSelectionTimer = startTimer(kNoSelectionSeconds, [weakSelf] {
        if (const auto self = weakSelf.lock())
            (*self)->endTipMode();
    });
}

void KesPopupTipController::scheduleTipForButton(KesPopupWindowButton *button)
{
    stopTimers();
    if (!button || button->tip().isEmpty() || tipsDisabled()) {
        hideTipWindow();
        return;
    }
    const std::weak_ptr<KesPopupTipController *> weakSelf = m_self;
    const QPointer<KesPopupWindowButton> weakButton(button);
    m_showTimer = startTimer(showDelay(), [weakSelf, weakButton] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        (*self)->m_showTimer.reset();
        if (weakButton)
            (*self)->showTipForButton(weakButton);
        else
            (*self)->endTipMode();
    });
}

void KesPopupTipController::showTipForButton(KesPopupWindowButton *button)
{
    const auto delegate = m_delegate.lock();
    if (!delegate || !delegate->tipControllerPopupIsActive(this) ||
        delegate->tipControllerActiveButton(this) != button) {
        endTipMode();
        return;
    }
    QRectF frame;
    const QString text = button->tip();
    if (button->window() != button && !text.isEmpty())
        frame = delegate->tipControllerFrameForTipOfSize(this, tipSizeForText(text), button);
    if (frame.isEmpty()) {
        hideTipWindow();
        return;
    }
    m_tipMode = true;
    m_tipButton = button;
    m_tipWindow->contentView()->setText(text);
    // The tip follows the bar's light or dark look, not the system's.
    m_tipWindow->contentView()->setDark(KesAppearance::isDarkAppearance(KesPopupConfig::popupAppearance()));
    m_tipWindow->contentView()->update();
    const QRectF global = KesPopupScreens::toGlobal(frame);
    m_tipWindow->setGeometry(
        QRect(static_cast<int>(std::round(global.x())), static_cast<int>(std::round(global.y())),
              static_cast<int>(std::round(global.width())), static_cast<int>(std::round(global.height()))));
    XVAdditions::animateAlphaTo(m_tipWindow.get(), 1.0, kFadeInSeconds);
}

void KesPopupTipController::popupLayoutChanged()
{
    if (!m_tipButton || showTimerPending())
        return;
    const auto delegate = m_delegate.lock();
    if (!delegate || delegate->tipControllerActiveButton(this) != m_tipButton) {
        hideTipWindow();
        return;
    }
    showTipForButton(m_tipButton);
}

void KesPopupTipController::hideTipWindow()
{
    m_tipButton = nullptr;
    XVAdditions::animateAlphaTo(m_tipWindow.get(), 0, kFadeOutSeconds);
}

void KesPopupTipController::endTipMode()
{
    stopTimers();
    m_tipMode = false;
    hideTipWindow();
}
