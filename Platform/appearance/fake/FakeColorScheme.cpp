/*
 * Keeps a preference set by hand and notifies observers when it changes.
 */
#include "Platform/appearance/fake/FakeColorScheme.h"

namespace platform {

int FakeColorScheme::addObserver(Handler handler)
{
    return m_handlers.add(std::move(handler));
}

void FakeColorScheme::setPreference(Preference preference)
{
    if (preference == m_preference)
        return;
    // Stored first, so handlers that read preference() see the new value.
    m_preference = preference;
    m_handlers.notifyAll();
}

} // namespace platform
