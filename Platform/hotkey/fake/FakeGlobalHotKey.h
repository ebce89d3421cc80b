#pragma once

// A hot key that tests press by hand; it records what was registered and can play a combination that
// another program holds.

#include "Platform/hotkey/GlobalHotKey.h"

#include <optional>
#include <utility>

namespace platform {

class FakeGlobalHotKey final : public GlobalHotKey {
public:
    Result registerHotKey(quint16 keyCode, quint64 modifierFlags, Handler handler) override;
    void unregisterHotKey() override;

    /// The combination grabbed now; none when nothing is.
    std::optional<std::pair<quint16, quint64>> registered() const { return m_registered; }
    int registrations() const { return m_registrations; }
    /// The next registrations answer this instead of grabbing.
    void setRefusal(std::optional<Result> refusal) { m_refusal = refusal; }
    /// The user presses the grabbed combination; false when none is grabbed.
    bool press();

private:
    std::optional<std::pair<quint16, quint64>> m_registered;
    std::optional<Result> m_refusal;
    Handler m_handler;
    int m_registrations = 0;
};

} // namespace platform
