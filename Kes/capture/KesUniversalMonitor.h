#pragma once

// A universal monitor fed by the event-monitor helper instead of the platform's monitors: the same
// interface as XVUniversalMonitor, for global left mouse down, up, moved and dragged events. The first
// registered monitor starts the shared connection; once no monitor remains, it stops. Main thread only.

#include "Platform/rawinput/InputEventType.h"
#include "XVKit/XVUniversalMonitor.h"

#include <array>
#include <memory>
#include <vector>

class KesMonitorConnection;

class KesUniversalMonitor : public XVUniversalMonitor {
public:
    /// The event types a monitor can be registered for, in the order of their lists.
    static constexpr std::array<quint64, 4> kSupportedEventTypes{
        platform::InputEventType::LeftMouseDown, platform::InputEventType::LeftMouseUp,
        platform::InputEventType::MouseMoved, platform::InputEventType::LeftMouseDragged};

    ~KesUniversalMonitor() override;

    static std::shared_ptr<KesUniversalMonitor> monitorWithMask(quint64 mask, XVUniversalMonitorBlock block);
    static std::shared_ptr<KesUniversalMonitor> housekeepingMonitorWithBlock(std::function<void()> block);

    /// With a block: keeps it and registers for each supported type the mask selects, starting the
    /// connection. Without one: registers nothing.
    void initWithMask(quint64 mask, XVUniversalMonitorBlock block) override;
    /// Drops the lists' slots of monitors that are gone and stops the connection when none remain; the
    /// monitor itself stays in its lists while it lives.
    void stopMonitor() override;
    bool isValid() const override { return !m_stopped; }
    XVUniversalMonitorBlock block() const { return m_block; }

    /// The process-wide connection, made on first use (its delegate is the process-wide stub).
    static KesMonitorConnection &sharedConnection();
    /// The registered monitors of one supported event type, or nullptr for another type.
    static std::vector<std::weak_ptr<KesUniversalMonitor>> *listForEventType(quint64 eventType);

protected:
    KesUniversalMonitor() = default;
    friend class XVUniversalMonitor;

private:
    XVUniversalMonitorBlock m_block;
    bool m_stopped = false;
};
