#pragma once

// An accessibility status that tests script: the state, whether switching it is allowed, and how often it
// was read and asked to switch.

#include "Platform/a11ystatus/AccessibilityStatus.h"

#include <atomic>

namespace platform {

class FakeAccessibilityStatus final : public AccessibilityStatus {
public:
    bool isEnabled() override;
    bool setEnabled(bool enabled, KesErrorPtr *error) override;

    /// Changes the state as the user would in the desktop's settings.
    void setState(bool enabled) { m_enabled = enabled; }
    /// Whether setEnabled succeeds (a session that does not let programs switch accessibility: false).
    void setSwitchAllowed(bool allowed) { m_switchAllowed = allowed; }
    int setEnabledCalls() const { return m_setCalls; }

private:
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_switchAllowed{true};
    std::atomic<int> m_setCalls{0};
};

} // namespace platform
