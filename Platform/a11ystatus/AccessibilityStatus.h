#pragma once

// Whether the desktop's accessibility services are on. Linux has no per-program accessibility permission:
// a program can read other applications' accessibility trees once the accessibility bus is enabled
// (org.a11y.Status IsEnabled on the session bus's org.a11y.Bus), and switching it on is a setting of the
// session, not of one program. Tests swap in the scripted fake.

#include "Platform/foundation/KesError.h"

#include <memory>

namespace platform {

class AccessibilityStatus {
public:
    virtual ~AccessibilityStatus();
    /// True when the accessibility bus is reachable and enabled. Never prompts.
    virtual bool isEnabled() = 0;
    /// Asks the session to switch accessibility on or off; false (and *error) when that was refused or
    /// the bus could not be reached.
    virtual bool setEnabled(bool enabled, KesErrorPtr *error) = 0;

    /// The installed status; the D-Bus implementation until another is installed. Thread-safe.
    static std::shared_ptr<AccessibilityStatus> shared();
    /// Installs a status (nullptr restores the D-Bus implementation). Thread-safe.
    static void setShared(std::shared_ptr<AccessibilityStatus> status);
};

} // namespace platform
