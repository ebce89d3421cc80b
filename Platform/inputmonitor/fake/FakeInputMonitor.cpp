#include "Platform/inputmonitor/fake/FakeInputMonitor.h"

#include <vector>

namespace platform {

int FakeInputMonitor::addGlobalMonitor(quint64 mask, Handler handler)
{
    if (!m_available || !handler)
        return 0;
    const int token = m_nextToken++;
    m_monitors[token] = {mask, std::move(handler)};
    return token;
}

void FakeInputMonitor::removeGlobalMonitor(int token)
{
    m_removed += int(m_monitors.erase(token));
}

void FakeInputMonitor::post(quint32 type, qint64 windowNumber)
{
    InputEvent event;
    event.type = type;
    event.windowNumber = windowNumber;
    post(event);
}

void FakeInputMonitor::post(InputEvent event)
{
    classifySelfKey(event);
    std::vector<Handler> handlers;
    for (const auto &[token, entry] : m_monitors)
        if (inputMaskContains(entry.first, event.type))
            handlers.push_back(entry.second);
    for (const auto &handler : handlers)
        handler(event);
}

} // namespace platform
