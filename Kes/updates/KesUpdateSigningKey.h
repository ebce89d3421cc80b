#pragma once

// The Ed25519 public key that every program update must be signed with. It is compiled in (the build
// option KES_UPDATE_PUBLIC_KEY, base64 of the raw 32 bytes) and read from nowhere else, so neither a
// setting nor a file nor the feed can change whose archives are trusted. A build without a key refuses
// every archive.

#include <QByteArray>

class KesUpdateSigningKey {
public:
    KesUpdateSigningKey() = delete;

    /// The raw 32-byte key; empty when the build has none.
    static QByteArray publicKey();
};
