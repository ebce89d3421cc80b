#include "Kes/capture/KesUniversalMonitor.h"

#include "Kes/capture/KesMonitorConnection.h"
#include "Kes/capture/KesMonitorConnectionStub.h"

#include <algorithm>

namespace {

struct Registry {
    KesMonitorConnection connection;
    std::shared_ptr<KesMonitorConnectionStub> stub = std::make_shared<KesMonitorConnectionStub>();
    std::array<std::vector<std::weak_ptr<KesUniversalMonitor>>,
               KesUniversalMonitor::kSupportedEventTypes.size()>
        lists;

    Registry() { connection.setDelegate(stub); }
};

Registry &registry()
{
    static auto *shared = new Registry(); // lives until the process ends
    return *shared;
}

} // namespace

KesUniversalMonitor::~KesUniversalMonitor()
{
    // The weak references to this monitor have already expired, so it no longer counts.
    stopMonitor();
}

std::shared_ptr<KesUniversalMonitor> KesUniversalMonitor::monitorWithMask(quint64 mask,
                                                                          XVUniversalMonitorBlock block)
{
    return makeMonitor<KesUniversalMonitor>(mask, std::move(block));
}

std::shared_ptr<KesUniversalMonitor>
KesUniversalMonitor::housekeepingMonitorWithBlock(std::function<void()> block)
{
    return monitorWithMask(kHousekeepingMask, housekeepingBlock(std::move(block)));
}

KesMonitorConnection &KesUniversalMonitor::sharedConnection()
{
    return registry().connection;
}

std::vector<std::weak_ptr<KesUniversalMonitor>> *KesUniversalMonitor::listForEventType(quint64 eventType)
{
    const auto it = std::find(kSupportedEventTypes.begin(), kSupportedEventTypes.end(), eventType);
    if (it == kSupportedEventTypes.end())
        return nullptr;
    return &registry().lists[std::size_t(it - kSupportedEventTypes.begin())];
}

void KesUniversalMonitor::initWithMask(quint64 mask, XVUniversalMonitorBlock block)
{
    if (!block)
        return;
    m_block = std::move(block);
    const std::weak_ptr<KesUniversalMonitor> self =
        std::static_pointer_cast<KesUniversalMonitor>(shared_from_this());
    for (const quint64 type : kSupportedEventTypes) {
        if (!(mask & platform::inputEventMask(std::uint32_t(type))))
            continue;
        listForEventType(type)->push_back(self);
        sharedConnection().start();
    }
}

void KesUniversalMonitor::stopMonitor()
{
    std::size_t total = 0;
    for (auto &list : registry().lists) {
        std::erase_if(list, [](const std::weak_ptr<KesUniversalMonitor> &entry) { return entry.expired(); });
        total += list.size();
    }
    if (total == 0)
        sharedConnection().stop();
    m_stopped = true;
}
