/*
 * Keeps the process-wide colour scheme source in one slot, with a factory that builds the portal
 * implementation.
 */
#include "Platform/appearance/ColorScheme.h"

#include "Platform/appearance/linux/PortalColorScheme.h"
#include "Platform/foundation/InstalledInstance.h"

namespace platform {

namespace {
InstalledInstance<ColorScheme> &installed()
{
    // Never deleted, so the slot stays valid for code that runs during static destruction.
    static auto *slot = new InstalledInstance<ColorScheme>(
        []() -> std::shared_ptr<ColorScheme> { return std::make_shared<PortalColorScheme>(); });
    return *slot;
}
} // namespace

ColorScheme::~ColorScheme() = default;

std::shared_ptr<ColorScheme> ColorScheme::shared()
{
    return installed().get();
}

void ColorScheme::setShared(std::shared_ptr<ColorScheme> scheme)
{
    installed().set(std::move(scheme));
}

} // namespace platform
