#pragma once

// The monitor connection's delegate: hands each event to every live universal monitor registered for
// its type.

#include "Kes/capture/KesMonitorConnectionDelegate.h"

class KesMonitorConnectionStub final : public KesMonitorConnectionDelegate {
public:
    /// Calls the block of every live monitor in the event type's list, in list order. The list's length
    /// is read again after each call, so a monitor added meanwhile is reached in the same pass.
    void monitorConnectionReceivedEventType(quint64 eventType, qint64 windowNumber) override;
};
