#pragma once

// Services items do not exist on this system: every request fails, and the first one logs why.

#include "Platform/services/SystemServices.h"

namespace platform {

class UnavailableSystemServices final : public SystemServices {
public:
    bool performService(const QString &name, const QVariantMap &content) override;
    bool isAvailable() const override { return false; }
};

} // namespace platform
