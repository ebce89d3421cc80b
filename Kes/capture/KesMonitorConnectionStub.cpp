#include "Kes/capture/KesMonitorConnectionStub.h"

#include "Kes/capture/KesUniversalMonitor.h"

void KesMonitorConnectionStub::monitorConnectionReceivedEventType(quint64 eventType, qint64 windowNumber)
{
    auto *list = KesUniversalMonitor::listForEventType(eventType);
    if (!list)
        return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::shared_ptr<KesUniversalMonitor> monitor = (*list)[i].lock();
        if (!monitor)
            continue;
        if (const XVUniversalMonitorBlock block = monitor->block())
            block(eventType, windowNumber);
    }
}
