#pragma once

// Signature checks through OpenSSL: Ed25519 (RFC 8032) and RSASSA-PKCS1-v1_5 with SHA-1.

#include <QByteArray>

class KesCrypto {
public:
    KesCrypto() = delete;

    /// Whether the signature is a valid Ed25519 signature of the message under the raw 32-byte key. False
    /// also when the key bytes form no key ("Failed to create public key" on standard output).
    static bool verifyEd25519WithSignatureData(const QByteArray &signature, const QByteArray &message,
                                               const QByteArray &publicKey);
    /// Whether the bytes are an RSA public key in PKCS#1 RSAPublicKey DER form.
    static bool isRSAPublicKey(const QByteArray &publicKeyDER);
    /// Whether the signature is a valid RSASSA-PKCS1-v1_5 signature with SHA-1 of the message under the
    /// RSA public key (PKCS#1 RSAPublicKey DER). False for a key that does not decode.
    static bool verifyRSASHA1WithSignatureData(const QByteArray &signature, const QByteArray &message,
                                               const QByteArray &publicKeyDER);
};
