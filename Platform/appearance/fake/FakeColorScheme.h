#pragma once

// A colour-scheme source that tests switch by hand, as the user would in the desktop's settings.

#include "Platform/appearance/ColorScheme.h"
#include "Platform/foundation/HandlerList.h"

namespace platform {

class FakeColorScheme final : public ColorScheme {
public:
    Preference preference() override { return m_preference; }
    int addObserver(Handler handler) override;
    void removeObserver(int token) override { m_handlers.remove(token); }

    /// Changes the preference and, when it differs, calls the observers.
    void setPreference(Preference preference);
    int observerCount() const { return m_handlers.count(); }

private:
    Preference m_preference = Preference::NoPreference;
    HandlerList m_handlers;
};

} // namespace platform
