#pragma once

// The keychain in the Secret Service through libsecret: one item per (service, account, scope) under the
// schema "com.harrowind.kestrix.GenericPassword" with the string attributes "service" and "account" and
// the boolean "synchronizable" (stored only; nothing on Linux synchronises it). Searches never ask to
// unlock and writes refuse a locked collection, so no call ever waits on a password prompt.

#include "Platform/keychain/Keychain.h"

namespace platform {

class SecretServiceKeychain : public Keychain {
public:
    ReadResult find(const QString &service, const QString &account, bool synchronizable) override;
    Status add(const QString &service, const QString &account, bool synchronizable, const QString &label,
               const QByteArray &data) override;
    Status update(const QString &service, const QString &account, bool synchronizable, const QString &label,
                  const QByteArray &data) override;
    Status remove(const QString &service, const QString &account, bool synchronizable) override;
    ListResult list(const QString &service) override;
};

} // namespace platform
