#include "Kes/popup/KesPopupSystemEnvironment.h"

#include "Kes/popup/KesPopupScreens.h"
#include "Platform/distributednotification/DistributedNotificationCenter.h"
#include "Platform/inputmonitor/InputMonitor.h"
#include "XVKit/XVBlockTimer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <chrono>

QPointF KesPopupSystemEnvironment::pointerLocation()
{
    return KesPopupScreens::pointerLocation();
}

double KesPopupSystemEnvironment::uptime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<XVBlockTimer> KesPopupSystemEnvironment::scheduleTimer(double seconds, bool repeats,
                                                                       std::function<void()> block)
{
    return XVBlockTimer::scheduledTimerWithTimeInterval(seconds, std::move(block), repeats);
}

Qt::MouseButtons KesPopupSystemEnvironment::mouseButtons()
{
    return QGuiApplication::mouseButtons();
}

std::shared_ptr<platform::InputMonitor> KesPopupSystemEnvironment::inputMonitor()
{
    return platform::InputMonitor::shared();
}

std::shared_ptr<platform::DistributedNotificationCenter> KesPopupSystemEnvironment::notificationCenter()
{
    return platform::DistributedNotificationCenter::shared();
}

bool KesPopupSystemEnvironment::isOwnWindow(qint64 windowNumber)
{
    if (windowNumber == 0)
        return false;
    for (QWindow *window : QGuiApplication::allWindows()) {
        // winId() would make a native window for one that has none yet.
        if (window->handle() && qint64(window->winId()) == windowNumber)
            return true;
    }
    return false;
}

bool KesPopupSystemEnvironment::ownWindowHasKeyboard()
{
    return QGuiApplication::focusWindow() != nullptr;
}

QList<QRectF> KesPopupSystemEnvironment::screenFrames()
{
    QList<QRectF> frames;
    for (const QScreen *screen : QGuiApplication::screens())
        frames.append(KesPopupScreens::fromGlobal(QRectF(screen->geometry())));
    return frames;
}
