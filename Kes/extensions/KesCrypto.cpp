/*
 * Checks Ed25519 and RSA signatures with OpenSSL's EVP interface. Each public check first turns
 * the key bytes into an EVP_PKEY, then passes it to the shared verify(), which differs between the
 * two only in the digest it is given. Nothing is kept between calls, and unusable keys and OpenSSL
 * errors both come back as false.
 */
#include "Kes/extensions/KesCrypto.h"

#include <openssl/decoder.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace {

struct PKeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MDContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX *context) const { OSSL_DECODER_CTX_free(context); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

PKeyPtr rsaPublicKey(const QByteArray &der)
{
    // Without this an empty array would go to the decoder; no bytes means no key.
    if (der.isEmpty()) {
        return nullptr;
    }
    EVP_PKEY *key = nullptr;
    // "type-specific" with "RSA" selects the bare PKCS#1 structure, not a SubjectPublicKeyInfo
    // wrapper. The context keeps the address of key and writes the decoded key there.
    std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
        &key, "DER", "type-specific", "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    if (!decoder) {
        return nullptr;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    size_t length = static_cast<size_t>(der.size());
    // The decoder lowers length by what it consumed, so bytes left after the key make it invalid.
    // In that case key is already allocated and has to be freed here; freeing null is harmless.
    if (OSSL_DECODER_from_data(decoder.get(), &bytes, &length) != 1 || length != 0) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return PKeyPtr(key);
}

bool verify(EVP_PKEY *key, const EVP_MD *digest, const QByteArray &signature, const QByteArray &message)
{
    std::unique_ptr<EVP_MD_CTX, MDContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key) != 1) {
        return false;
    }
    // Ed25519 has no streaming form in OpenSSL, so the message goes in with one call. Only 1 means
    // valid: 0 is a mismatch and a negative value an error.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

} // namespace

bool KesCrypto::verifyEd25519WithSignatureData(const QByteArray &signature, const QByteArray &message,
                                               const QByteArray &publicKey)
{
    PKeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                            static_cast<size_t>(publicKey.size())));
    if (!key) {
        std::fputs("Failed to create public key\n", stdout);
        return false;
    }
    // The null digest is required: Ed25519 does its own hashing and OpenSSL refuses a separate
    // one.
    return verify(key.get(), nullptr, signature, message);
}

bool KesCrypto::isRSAPublicKey(const QByteArray &publicKeyDER)
{
    return rsaPublicKey(publicKeyDER) != nullptr;
}

bool KesCrypto::verifyRSASHA1WithSignatureData(const QByteArray &signature, const QByteArray &message,
                                               const QByteArray &publicKeyDER)
{
    PKeyPtr key = rsaPublicKey(publicKeyDER);
    return key && verify(key.get(), EVP_sha1(), signature, message);
}
