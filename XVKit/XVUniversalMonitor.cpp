/*
 * Feeds one block from two sources, a platform-wide input monitor and a filter on the program's
 * own events. monitorWithMask builds the object and initWithMask installs both; the global side
 * drops the events isOwnEvent recognises, so that the block does not run twice for them. Stopping
 * and destruction share stopSystemMonitors.
 */
#include "XVKit/XVUniversalMonitor.h"

#include "Platform/inputmonitor/InputMonitor.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLocalEventFilter.h"

#include <QGuiApplication>
#include <QWindow>

namespace {

// The system's global monitors never see the program's own events; raw X input does, so events over
// our own windows (or keys while one of them has the focus) are left to the local monitor.
bool isOwnEvent(const platform::InputEvent &event)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Without a window number only key events can be judged, by focus; a mouse event numbered 0
    // counts as foreign and reaches the block.
    if (event.windowNumber == 0) {
        using namespace platform::InputEventType;
        const bool isKey = event.type == KeyDown || event.type == KeyUp || event.type == FlagsChanged;
        return isKey && QGuiApplication::focusWindow() != nullptr;
    }
    // handle() is tested first because winId() would create a native window for a QWindow that has
    // none yet.
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && qint64(window->winId()) == event.windowNumber)
            return true;
    return false;
}

} // namespace

XVUniversalMonitor::XVUniversalMonitor() = default;

XVUniversalMonitor::~XVUniversalMonitor()
{
    stopSystemMonitors();
}

std::shared_ptr<XVUniversalMonitor> XVUniversalMonitor::monitorWithMask(quint64 mask,
                                                                        XVUniversalMonitorBlock block)
{
    return makeMonitor<XVUniversalMonitor>(mask, std::move(block));
}

std::shared_ptr<XVUniversalMonitor>
XVUniversalMonitor::housekeepingMonitorWithBlock(std::function<void()> block)
{
    return monitorWithMask(kHousekeepingMask, housekeepingBlock(std::move(block)));
}

XVUniversalMonitorBlock XVUniversalMonitor::housekeepingBlock(std::function<void()> block)
{
    // The returned function is never empty, so initWithMask installs the monitors even when the
    // inner block is empty. Runs are not merged: a click, one down and one up, queues the block
    // eight times.
    return [block = std::move(block)](quint64, qint64) {
        if (!block)
            return;
        XVDispatchMainAsync(block);
        for (double delay : {0.1, 0.5, 1.5})
            XVDispatchMainAfter(block, delay);
    };
}

void XVUniversalMonitor::initWithMask(quint64 mask, XVUniversalMonitorBlock block)
{
    if (!block)
        return;
    m_global =
        platform::InputMonitor::shared()->addGlobalMonitor(mask, [block](const platform::InputEvent &event) {
            if (!isOwnEvent(event))
                block(event.type, event.windowNumber);
        });
    // Without an application object only the global monitor is installed, and isValid() stays
    // false.
    if (QCoreApplication::instance())
        m_local = std::make_unique<XVLocalEventFilter>(mask, block);
}

void XVUniversalMonitor::stopMonitor()
{
    stopSystemMonitors();
}

void XVUniversalMonitor::stopSystemMonitors()
{
    if (m_global) {
        platform::InputMonitor::shared()->removeGlobalMonitor(m_global);
        m_global = 0;
    }
    m_local.reset();
}

bool XVUniversalMonitor::isValid() const
{
    return m_global != 0 && m_local != nullptr;
}
