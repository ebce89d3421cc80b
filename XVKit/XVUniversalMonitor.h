#pragma once

// One object that watches input events of given types both in other applications (a global monitor)
// and in the program's own windows (a local monitor), and calls one block for both, on the main thread.
// Bit n of the mask stands for event type n (platform::InputEventType). The block receives the event's
// type and its window number.

#include "Platform/rawinput/InputEventType.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class XVLocalEventFilter;

using XVUniversalMonitorBlock = std::function<void(quint64 eventType, qint64 windowNumber)>;

class XVUniversalMonitor : public std::enable_shared_from_this<XVUniversalMonitor> {
public:
    /// Left mouse down, left mouse up and modifier flags changed.
    static constexpr quint64 kHousekeepingMask =
        platform::inputEventMask(platform::InputEventType::LeftMouseDown) |
        platform::inputEventMask(platform::InputEventType::LeftMouseUp) |
        platform::inputEventMask(platform::InputEventType::FlagsChanged);

    virtual ~XVUniversalMonitor();

    /// A new monitor made with initWithMask(). Subclasses offer their own, making their own kind.
    static std::shared_ptr<XVUniversalMonitor> monitorWithMask(quint64 mask, XVUniversalMonitorBlock block);
    /// The monitor that drives periodic housekeeping: each left mouse down or up, or modifier change, in
    /// any application runs the block on the main queue at once and after 0.1, 0.5 and 1.5 s.
    static std::shared_ptr<XVUniversalMonitor> housekeepingMonitorWithBlock(std::function<void()> block);

    /// Installs the global monitor, then the local one; with no block, neither.
    virtual void initWithMask(quint64 mask, XVUniversalMonitorBlock block);
    /// Removes the global monitor, then the local one. Calling it again does nothing.
    virtual void stopMonitor();
    /// True while both monitors are installed.
    virtual bool isValid() const;

protected:
    XVUniversalMonitor();

    /// Makes a T (a subclass) and runs its initWithMask().
    template <typename T> static std::shared_ptr<T> makeMonitor(quint64 mask, XVUniversalMonitorBlock block)
    {
        std::shared_ptr<T> monitor(new T());
        monitor->initWithMask(mask, std::move(block));
        return monitor;
    }
    /// The block a housekeeping monitor runs for each event.
    static XVUniversalMonitorBlock housekeepingBlock(std::function<void()> block);

private:
    void stopSystemMonitors();

    int m_global = 0; // the platform's global monitor token, 0 for none
    std::unique_ptr<XVLocalEventFilter> m_local;
};
