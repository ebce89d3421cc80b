#pragma once

// Reminders access as a test scripts it: the status to report and the answer to a request, with the
// requests counted. The answer comes on a global queue, off the asking thread, as the system's would.

#include "Platform/reminders/RemindersAccess.h"

#include <atomic>
#include <functional>

namespace platform {

class FakeRemindersAccess : public RemindersAccess {
public:
    explicit FakeRemindersAccess(Status status, bool grants = false) : m_status(status), m_grants(grants) {}

    Status authorizationStatus() override { return m_status.load(); }
    void requestAccess(std::function<void(bool granted)> completion) override;

    int requestCount() const { return m_requests.load(); }

private:
    std::atomic<Status> m_status;
    const bool m_grants;
    std::atomic<int> m_requests{0};
};

} // namespace platform
