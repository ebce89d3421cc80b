/*
 * Keeps the spinner's state under a lock and drives the window to match it.
 * startSpinnerWithDelay() resets the state and schedules the showing; the endings go through
 * endLocked(), whose cancelled flag also stops a showing that is still waiting. Window work
 * follows once the lock is released. A click block has to be set after the start, since the start
 * and the endings both clear it.
 */
#include "Kes/shell/KesSpinnerControl.h"

#include "XVKit/XVDispatch.h"

#include "Platform/dispatch/MainThreadExecutor.h"

namespace {
constexpr double kCancelFadeSeconds = 0.05;
constexpr double kEndingTimeoutSeconds = 1;
} // namespace

// m_self is a cell holding a plain pointer to this control. Tasks keep it weakly, and locking it
// tells them that the control still exists but does not prolong the control's life.
KesSpinnerControl::KesSpinnerControl(std::shared_ptr<KesSpinnerWindowing> window, Sources sources)
    : m_window(std::move(window)), m_sources(std::move(sources)),
      m_self(std::make_shared<KesSpinnerControl *>(this))
{}

KesSpinnerControl::~KesSpinnerControl() = default;

void KesSpinnerControl::onMain(std::function<void(KesSpinnerWindowing &)> work)
{
    if (!m_window)
        return;
    if (platform::isMainThread()) {
        work(*m_window);
        return;
    }
    // The task holds its own share of the window, so queued work still has a window to act on
    // after the control is gone.
    XVDispatchMainAsync([window = m_window, work = std::move(work)] { work(*window); });
}

void KesSpinnerControl::startSpinnerWithDelay(bool delay)
{
    {
        const Lock lock(m_lock);
        m_onSpinnerClickBlock = nullptr;
        m_spinnerCancelled = false;
    }
    const double seconds = delay && m_sources.spinnerDelay ? m_sources.spinnerDelay() : 0;
    XVDispatchMainAfter(
        [weakSelf = std::weak_ptr<KesSpinnerControl *>(m_self)] {
            const std::shared_ptr<KesSpinnerControl *> self = weakSelf.lock();
            if (!self)
                return;
            KesSpinnerControl *control = *self;
            {
                const Lock lock(control->m_lock);
                // Testing the flag and marking the spinner active happen under one lock. With a
                // delay of 0.5 s, a cancel at 0.2 s is seen here and nothing is shown; a cancel
                // from another thread just after this block queues its window work behind this
                // task, so the hiding comes last.
                if (control->m_spinnerCancelled)
                    return;
                control->m_spinnerActive = true;
            }
            control->setSpinnerGeometry();
            if (control->m_window)
                control->m_window->showSpinning();
        },
        seconds);
}

// The caller must hold m_lock. Dropping the block here makes a click on an ending icon do nothing.
void KesSpinnerControl::endLocked()
{
    m_onSpinnerClickBlock = nullptr;
    m_spinnerCancelled = true;
    m_spinnerActive = false;
}

void KesSpinnerControl::cancelSpinner()
{
    {
        const Lock lock(m_lock);
        // Without this check, a late cancel would cut a message due to stay for 1 s down to the
        // 0.05 s fade. cancelSpinnerNow() has no such check and hides the window regardless.
        if (m_spinnerCancelled)
            return;
        endLocked();
    }
    onMain([](KesSpinnerWindowing &window) { window.fadeOutAfter(kCancelFadeSeconds); });
}

void KesSpinnerControl::cancelSpinnerNow()
{
    {
        const Lock lock(m_lock);
        endLocked();
    }
    onMain([](KesSpinnerWindowing &window) { window.hideNow(); });
}

void KesSpinnerControl::endWith(const QString &text, const QString &imageName, double timeoutSeconds,
                                bool shake)
{
    {
        const Lock lock(m_lock);
        endLocked();
    }
    onMain([weakSelf = std::weak_ptr<KesSpinnerControl *>(m_self), text, imageName, timeoutSeconds,
            shake](KesSpinnerWindowing &window) {
        // An action that ends within the delay never had its window placed, so the place is set
        // before the icon appears.
        if (const std::shared_ptr<KesSpinnerControl *> self = weakSelf.lock())
            (*self)->setSpinnerGeometry();
        window.showIcon(imageName, text);
        // With a time-out of 0 or less the icon stays until some later call changes the window.
        if (timeoutSeconds > 0)
            window.fadeOutAfter(timeoutSeconds);
        if (shake)
            window.sayNo();
    });
}

void KesSpinnerControl::cancelSpinnerWithMessage(const QString &text, const QString &imageName,
                                                 double timeoutSeconds)
{
    endWith(text, imageName, timeoutSeconds, false);
}

void KesSpinnerControl::cancelSpinnerWithSuccess()
{
    endWith(QString(), QStringLiteral("tick"), kEndingTimeoutSeconds, false);
}

void KesSpinnerControl::cancelSpinnerWithError()
{
    endWith(QString(), QStringLiteral("cross"), kEndingTimeoutSeconds, true);
}

void KesSpinnerControl::cancelSpinnerWithMessage(const QString &text)
{
    endWith(text, QString(), kEndingTimeoutSeconds, false);
}

void KesSpinnerControl::setOnSpinnerClickBlock(std::function<void()> block)
{
    const Lock lock(m_lock);
    m_onSpinnerClickBlock = std::move(block);
}

void KesSpinnerControl::clearClickBlock()
{
    const Lock lock(m_lock);
    m_onSpinnerClickBlock = nullptr;
}

void KesSpinnerControl::spinnerWindowWasClicked()
{
    std::function<void()> block;
    {
        const Lock lock(m_lock);
        // The block is copied, not moved out, so each further click runs it again until a start,
        // an ending or clearClickBlock() removes it.
        block = m_onSpinnerClickBlock;
    }
    if (block)
        block();
}

void KesSpinnerControl::setSpinnerGeometry()
{
    if (!m_window)
        return;
    // A missing source gives an empty frame, whose centre is (0, 0), and a height of 0.
    const QRectF frame = m_sources.lastClickedButtonFrame ? m_sources.lastClickedButtonFrame() : QRectF();
    const double height = m_sources.buttonHeight ? m_sources.buttonHeight() : 0;
    m_window->setGeometry(frame.center(), height);
}

bool KesSpinnerControl::spinnerActive() const
{
    const Lock lock(m_lock);
    // Still false while the start's delay is running, since the scheduled task sets it.
    return m_spinnerActive;
}

bool KesSpinnerControl::spinnerCancelled() const
{
    const Lock lock(m_lock);
    return m_spinnerCancelled;
}

bool KesSpinnerControl::hasClickBlock() const
{
    const Lock lock(m_lock);
    return m_onSpinnerClickBlock != nullptr;
}
