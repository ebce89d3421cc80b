/*
 * Keeps one process-wide keychain slot that shared() reads and setShared() replaces; its factory
 * makes a SecretServiceKeychain.
 */
#include "Platform/keychain/Keychain.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/keychain/linux/SecretServiceKeychain.h"

namespace platform {

namespace {
InstalledInstance<Keychain> &installed()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto *slot = new InstalledInstance<Keychain>(
        []() -> std::shared_ptr<Keychain> { return std::make_shared<SecretServiceKeychain>(); });
    return *slot;
}
} // namespace

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::shared()
{
    return installed().get();
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain)
{
    installed().set(std::move(keychain));
}

} // namespace platform
