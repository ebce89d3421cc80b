#include "Platform/a11ystatus/fake/FakeAccessibilityStatus.h"

namespace platform {

bool FakeAccessibilityStatus::isEnabled()
{
    return m_enabled;
}

bool FakeAccessibilityStatus::setEnabled(bool enabled, KesErrorPtr *error)
{
    ++m_setCalls;
    if (!m_switchAllowed) {
        if (error)
            *error =
                KesError::make(QStringLiteral("test"), 1,
                               {{KesLocalizedDescriptionKey, QStringLiteral("switching is not allowed")}});
        return false;
    }
    m_enabled = enabled;
    return true;
}

} // namespace platform
