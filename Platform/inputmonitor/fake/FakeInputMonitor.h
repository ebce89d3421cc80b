#pragma once

// Global input monitors that tests drive: post() hands an event to every monitor whose mask selects
// it, at once and on the calling thread. Records what was added and removed.

#include "Platform/inputmonitor/InputMonitor.h"

#include <map>

namespace platform {

class FakeInputMonitor final : public InputMonitor {
public:
    int addGlobalMonitor(quint64 mask, Handler handler) override;
    void removeGlobalMonitor(int token) override;

    /// Delivers one global event to the monitors that ask for its type.
    void post(quint32 type, qint64 windowNumber);
    /// The same for a whole event; a key event is first classified as the real monitors do.
    void post(InputEvent event);
    /// While false, addGlobalMonitor fails (as without a display).
    void setAvailable(bool available) { m_available = available; }
    int monitorCount() const { return int(m_monitors.size()); }
    int removedCount() const { return m_removed; }

private:
    std::map<int, std::pair<quint64, Handler>> m_monitors;
    int m_nextToken = 1;
    int m_removed = 0;
    bool m_available = true;
};

} // namespace platform
