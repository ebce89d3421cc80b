#pragma once

// Told of every global mouse event the event-monitor helper reports, on the main queue.

#include <QtGlobal>

class KesMonitorConnectionDelegate {
public:
    virtual ~KesMonitorConnectionDelegate() = default;
    virtual void monitorConnectionReceivedEventType(quint64 eventType, qint64 windowNumber) = 0;
};
