#pragma once

// The popup controller's environment in the running program: the real pointer (KesPopupScreens), the
// steady clock, main-loop timers, the installed input monitor and notification center, and the
// toolkit's windows and screens. Main thread.

#include "Kes/popup/KesPopupControllerEnvironment.h"

class KesPopupSystemEnvironment final : public KesPopupControllerEnvironment {
public:
    QPointF pointerLocation() override;
    double uptime() override;
    std::shared_ptr<XVBlockTimer> scheduleTimer(double seconds, bool repeats,
                                                std::function<void()> block) override;
    Qt::MouseButtons mouseButtons() override;
    std::shared_ptr<platform::InputMonitor> inputMonitor() override;
    std::shared_ptr<platform::DistributedNotificationCenter> notificationCenter() override;
    bool isOwnWindow(qint64 windowNumber) override;
    bool ownWindowHasKeyboard() override;
    QList<QRectF> screenFrames() override;
};
