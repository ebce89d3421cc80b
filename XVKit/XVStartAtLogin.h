#pragma once

// Whether the program starts at login, as one observable boolean ("startAtLogin") with no storage of its
// own: the login-item service (Platform/loginitem) is the truth. The settings window binds a check box to
// it; housekeeping calls refreshState so bound controls read it again.

#include "XVKit/XVKeyValueObservable.h"

#include "Platform/loginitem/LoginItemService.h"

#include <memory>

class XVStartAtLogin : public XVKeyValueObservable {
public:
    static inline const QString StartAtLoginKey = QStringLiteral("startAtLogin");

    /// Uses the given service; the installed one (LoginItemService::shared()) when null.
    explicit XVStartAtLogin(std::shared_ptr<platform::LoginItemService> service = nullptr);

    static XVStartAtLogin &sharedInstance();

    bool startAtLogin() const;
    /// Registers (again, when already registered, so the entry names this executable) or unregisters the
    /// program; a failure is logged, and observers are told once either way.
    void setStartAtLogin(bool on);
    /// Tells observers that startAtLogin changed.
    void refreshState();

    QVariant valueForKey(const QString &key) const override;

private:
    std::shared_ptr<platform::LoginItemService> service() const;

    std::shared_ptr<platform::LoginItemService> m_service;
};
