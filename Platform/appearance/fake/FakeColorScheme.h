#pragma once

// A colour-scheme source that tests switch by hand, as the user would in the desktop's settings.

#include "Platform/appearance/ColorScheme.h"

#include <map>

namespace platform {

class FakeColorScheme final : public ColorScheme {
public:
    Preference preference() override { return m_preference; }
    int addObserver(Handler handler) override;
    void removeObserver(int token) override { m_handlers.erase(token); }

    /// Changes the preference and, when it differs, calls the observers.
    void setPreference(Preference preference);
    int observerCount() const { return static_cast<int>(m_handlers.size()); }

private:
    Preference m_preference = Preference::NoPreference;
    std::map<int, Handler> m_handlers;
    int m_nextToken = 1;
};

} // namespace platform
