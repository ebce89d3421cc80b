#pragma once

// Access to the user's reminders, which AppleScripts may ask for. Linux has no reminders store: the Linux
// implementation answers that access is denied, so a script that needs it is refused with the permission
// signal. Tests install the fake to walk the other answers.

#include <functional>
#include <memory>

namespace platform {

class RemindersAccess {
public:
    enum class Status { NotDetermined, Restricted, Denied, Authorized, WriteOnly };

    virtual ~RemindersAccess();

    virtual Status authorizationStatus() = 0;
    /// Asks the user; the answer arrives once, on any thread.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;

    /// The installed implementation; the Linux one until another is installed. Thread-safe.
    static std::shared_ptr<RemindersAccess> shared();
    /// Installs one (nullptr restores the Linux implementation). Thread-safe.
    static void setShared(std::shared_ptr<RemindersAccess> access);
};

} // namespace platform
