#pragma once

#include "Platform/trayhost/TrayHost.h"

namespace platform {

/// A tray host that answers what the test set.
class FakeTrayHost final : public TrayHost {
public:
    std::optional<QColor> foreground;

    std::optional<QColor> iconForegroundColor() override { return foreground; }
};

} // namespace platform
