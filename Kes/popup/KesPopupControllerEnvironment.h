#pragma once

// What the popup controller reads of the world around it: the pointer, the clock and its timers, the
// mouse buttons held, the global input monitor, the notifications between programs and the screens.
// The program uses system(); the controller's tests give it a scripted one, so that pointer paths, time
// and other programs' input can be played without a desktop. Main thread.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <Qt>

#include <functional>
#include <memory>

class XVBlockTimer;

namespace platform {
class DistributedNotificationCenter;
class InputMonitor;
} // namespace platform

class KesPopupControllerEnvironment {
public:
    virtual ~KesPopupControllerEnvironment();

    /// The pointer, in the popup's screen coordinates (KesPopupScreens: points, y up).
    virtual QPointF pointerLocation() = 0;
    /// Seconds since some fixed moment; only differences count.
    virtual double uptime() = 0;
    /// A timer running on the main loop from now; invalidating it stops it.
    virtual std::shared_ptr<XVBlockTimer> scheduleTimer(double seconds, bool repeats,
                                                        std::function<void()> block) = 0;
    /// The mouse buttons held, as the program's own windows last heard.
    virtual Qt::MouseButtons mouseButtons() = 0;
    virtual std::shared_ptr<platform::InputMonitor> inputMonitor() = 0;
    virtual std::shared_ptr<platform::DistributedNotificationCenter> notificationCenter() = 0;
    /// Whether a window number of the input monitor is one of the program's own windows.
    virtual bool isOwnWindow(qint64 windowNumber) = 0;
    /// Whether one of the program's own windows has the keyboard focus (keys then are not another
    /// application's).
    virtual bool ownWindowHasKeyboard() = 0;
    /// The screens' frames in the popup's coordinates, in the system's order.
    virtual QList<QRectF> screenFrames() = 0;

    /// The real pointer, clock, monitor and bus.
    static std::shared_ptr<KesPopupControllerEnvironment> system();
};
