#pragma once

// Whether the program starts when the user logs in. The Linux implementation is an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<identifier>.desktop) that runs the program's executable; tests swap in
// the recording fake.

#include "Platform/foundation/KesError.h"

#include <memory>

namespace platform {

class LoginItemService {
public:
    virtual ~LoginItemService();
    /// True when the program is registered to start at login.
    virtual bool isEnabled() = 0;
    /// Registers the program; false (and *error) when that failed.
    virtual bool registerItem(KesErrorPtr *error) = 0;
    /// Unregisters the program; unregistering what is not registered succeeds.
    virtual bool unregisterItem(KesErrorPtr *error) = 0;

    /// The installed service; the autostart implementation for this program until another is installed.
    static std::shared_ptr<LoginItemService> shared();
    /// Installs a service (nullptr restores the autostart implementation). Thread-safe.
    static void setShared(std::shared_ptr<LoginItemService> service);
};

} // namespace platform
