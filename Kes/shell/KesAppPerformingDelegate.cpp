#include "Kes/shell/KesAppPerformingDelegate.h"

#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesAppDelegate.h"

KesAppPerformingDelegate::KesAppPerformingDelegate(std::weak_ptr<KesAppDelegate *> appDelegate,
                                                   std::shared_ptr<KesAlerts> alerts,
                                                   std::function<void()> activate)
    : m_appDelegate(std::move(appDelegate)), m_alerts(std::move(alerts)), m_activate(std::move(activate))
{}

KesAppDelegate *KesAppPerformingDelegate::app() const
{
    const std::shared_ptr<KesAppDelegate *> app = m_appDelegate.lock();
    return app ? *app : nullptr;
}

void KesAppPerformingDelegate::beginServicesWorkInBackground()
{
    if (KesAppDelegate *delegate = app())
        delegate->beginServicesWorkInBackground();
}

void KesAppPerformingDelegate::endServicesWorkInBackground()
{
    if (KesAppDelegate *delegate = app())
        delegate->endServicesWorkInBackground();
}

void KesAppPerformingDelegate::startSpinnerWithDelay(bool delay)
{
    if (KesAppDelegate *delegate = app())
        delegate->spinner().startSpinnerWithDelay(delay);
}

void KesAppPerformingDelegate::setOnSpinnerClickBlock(std::function<void()> block)
{
    if (KesAppDelegate *delegate = app())
        delegate->spinner().setOnSpinnerClickBlock(std::move(block));
}

void KesAppPerformingDelegate::cancelSpinner()
{
    if (KesAppDelegate *delegate = app())
        delegate->spinner().cancelSpinner();
}

void KesAppPerformingDelegate::cancelSpinnerNow()
{
    if (KesAppDelegate *delegate = app())
        delegate->spinner().cancelSpinnerNow();
}

void KesAppPerformingDelegate::cancelSpinnerWithError()
{
    if (KesAppDelegate *delegate = app())
        delegate->spinner().cancelSpinnerWithError();
}

void KesAppPerformingDelegate::cancelSpinnerWithMessage(const QString &text)
{
    if (KesAppDelegate *delegate = app())
        delegate->spinner().cancelSpinnerWithMessage(text);
}

void KesAppPerformingDelegate::showSettingsForRuntimeHost(const KesRuntimeHostPtr &host, bool indicateError)
{
    if (KesAppDelegate *delegate = app())
        delegate->methodsShowSettings(host, indicateError);
}

bool KesAppPerformingDelegate::confirmAlert(const QString &message, const QString &informativeText,
                                            const QString &confirmButtonTitle,
                                            const QString &cancelButtonTitle)
{
    if (!app() || !m_alerts)
        return false;
    if (m_activate)
        m_activate();
    return m_alerts->confirm(message, informativeText, confirmButtonTitle, cancelButtonTitle);
}
