#pragma once

// A login-item service that tests script: its state, failures of either step, and the steps it was asked
// to take ("register", "unregister") in order.

#include "Platform/loginitem/LoginItemService.h"

#include <QStringList>

#include <mutex>

namespace platform {

class FakeLoginItemService final : public LoginItemService {
public:
    bool isEnabled() override;
    bool registerItem(KesErrorPtr *error) override;
    bool unregisterItem(KesErrorPtr *error) override;

    void setEnabled(bool enabled);
    /// The error the next calls of that step fail with (null: they succeed).
    void setRegisterError(KesErrorPtr error);
    void setUnregisterError(KesErrorPtr error);
    QStringList calls() const;

private:
    mutable std::mutex m_mutex;
    bool m_enabled = false;
    KesErrorPtr m_registerError;
    KesErrorPtr m_unregisterError;
    QStringList m_calls;
};

} // namespace platform
