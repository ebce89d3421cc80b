#pragma once

// No reminders store on Linux: access is always denied and asking never grants it.

#include "Platform/reminders/RemindersAccess.h"

namespace platform {

class UnavailableRemindersAccess : public RemindersAccess {
public:
    Status authorizationStatus() override { return Status::Denied; }
    void requestAccess(std::function<void(bool granted)> completion) override { completion(false); }
};

} // namespace platform
