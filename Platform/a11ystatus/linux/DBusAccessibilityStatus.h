#pragma once

// The accessibility bus's status over the session bus: the property IsEnabled of the interface
// org.a11y.Status on the object /org/a11y/bus of the service org.a11y.Bus. Every call is bounded by a
// time-out so that a hung bus never stalls the caller (the application shell asks on every click).

#include "Platform/a11ystatus/AccessibilityStatus.h"

namespace platform {

class DBusAccessibilityStatus final : public AccessibilityStatus {
public:
    static constexpr int kCallTimeoutMs = 1000;

    bool isEnabled() override;
    bool setEnabled(bool enabled, KesErrorPtr *error) override;
};

} // namespace platform
