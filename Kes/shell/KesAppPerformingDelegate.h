#pragma once

// What performing actions asks of the application, answered by the application delegate: its
// background-work mark, its feedback window, the actions pane for an action's settings and its alerts.
// Holds the delegate weakly: once it is gone, every call does nothing and every alert answers "Cancel".

#include "Kes/actions/perform/KesPerformingDelegate.h"

#include <functional>
#include <memory>

class KesAlerts;
class KesAppDelegate;

class KesAppPerformingDelegate : public KesPerformingDelegate {
public:
    KesAppPerformingDelegate(std::weak_ptr<KesAppDelegate *> appDelegate, std::shared_ptr<KesAlerts> alerts,
                             std::function<void()> activate);

    void beginServicesWorkInBackground() override;
    void endServicesWorkInBackground() override;
    void startSpinnerWithDelay(bool delay) override;
    void setOnSpinnerClickBlock(std::function<void()> block) override;
    void cancelSpinner() override;
    void cancelSpinnerNow() override;
    void cancelSpinnerWithError() override;
    void cancelSpinnerWithMessage(const QString &text) override;
    void showSettingsForRuntimeHost(const KesRuntimeHostPtr &host, bool indicateError) override;
    bool confirmAlert(const QString &message, const QString &informativeText,
                      const QString &confirmButtonTitle, const QString &cancelButtonTitle) override;

private:
    KesAppDelegate *app() const;

    std::weak_ptr<KesAppDelegate *> m_appDelegate;
    std::shared_ptr<KesAlerts> m_alerts;
    std::function<void()> m_activate;
};
