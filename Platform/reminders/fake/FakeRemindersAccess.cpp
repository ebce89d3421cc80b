#include "Platform/reminders/fake/FakeRemindersAccess.h"

#include "Platform/dispatch/DispatchQueue.h"

namespace platform {

void FakeRemindersAccess::requestAccess(std::function<void(bool granted)> completion)
{
    ++m_requests;
    const bool grants = m_grants;
    DispatchQueue::global()->async([completion = std::move(completion), grants] { completion(grants); });
}

} // namespace platform
