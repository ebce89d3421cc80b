/*
 * Creates throwaway key pairs and packages signed with them, so that verification can be tested
 * without real keys. signedPackage builds the content, has KesPackageVerifier compute the messages
 * over the sorted files, signs them with the shared signer() and adds the result as one more file.
 * Since the messages come from the verifier's own functions, a matching signature does not prove
 * that the message layout itself is right.
 */
#pragma once

// Signing packages in tests: a signer with its own key pairs (install its public halves with
// KesPackageVerifier::setUpKeys(signer().keys())) and packages carrying a signature file made from them.

#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Platform/plist/PropertyList.h"

#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>

namespace signingtest {

// Keys come from OpenSSL's allocator, so the smart pointer must release them with EVP_PKEY_free
// instead of delete.
struct PKeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Signs in two calls: the first has no buffer and only asks for the largest possible length, the
// second writes the signature and sets the length really used. For the 1024-bit RSA key that is
// 128 bytes, for Ed25519 64. The one-call EVP_DigestSign is needed because Ed25519 cannot take its
// message in pieces.
inline QByteArray sign(EVP_PKEY *key, const EVP_MD *digest, const QByteArray &message)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    if (EVP_DigestSignInit(context, nullptr, digest, nullptr, key) == 1 &&
        EVP_DigestSign(context, nullptr, &length, bytes, static_cast<size_t>(message.size())) == 1) {
        signature.resize(static_cast<qsizetype>(length));
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length, bytes,
                           static_cast<size_t>(message.size())) != 1) {
            signature.clear();
        }
        signature.resize(static_cast<qsizetype>(length));
    }
    EVP_MD_CTX_free(context);
    return signature;
}

/// A test signer: its own key pairs, the key dictionary of its public halves, and signature files.
class TestSigner {
public:
    TestSigner()
        : m_ed25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")),
          m_rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)))
    {}

    QVariantMap keys() const
    {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_ed25519.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
        unsigned char *der = nullptr;
        size_t derLength = 0;
        // "type-specific" yields the bare RSA public key structure, without the algorithm header
        // that a SubjectPublicKeyInfo has.
        OSSL_ENCODER_CTX *encoder =
            OSSL_ENCODER_CTX_new_for_pkey(m_rsa.get(), EVP_PKEY_PUBLIC_KEY, "DER", "type-specific", nullptr);
        OSSL_ENCODER_to_data(encoder, &der, &derLength);
        OSSL_ENCODER_CTX_free(encoder);
        // QByteArray copies the bytes, so the buffer that the encoder allocated can be freed right
        // after.
        const QByteArray rsa(reinterpret_cast<const char *>(der), static_cast<qsizetype>(derLength));
        OPENSSL_free(der);
        return {{"PublicKeyV1", rsa}, {"PublicKeyV2", raw}};
    }

    // Ed25519 does its own hashing, so no digest may be named; the RSA variant has to name one.
    QByteArray signV2(const QByteArray &message) const { return sign(m_ed25519.get(), nullptr, message); }
    QByteArray signV1(const QByteArray &message) const { return sign(m_rsa.get(), EVP_sha1(), message); }

private:
    PKeyPtr m_ed25519;
    PKeyPtr m_rsa;
};

// Generated once per process on first use. A second TestSigner would have other keys, and its
// public halves would not match packages signed here.
inline const TestSigner &signer()
{
    static const TestSigner instance;
    return instance;
}

struct TestFile {
    QString path;
    QByteArray data;
    bool executable = false;
};

inline std::shared_ptr<KesPackage> packageOf(const QList<TestFile> &files)
{
    auto package = std::make_shared<KesPackage>();
    for (const TestFile &file : files) {
        EXPECT_TRUE(package->addEntryWithPath(file.path, file.data, file.executable))
            << file.path.toStdString();
    }
    return package;
}

inline QByteArray plist(const QVariantMap &map)
{
    return platform::PropertyList::toData(map, platform::PropertyList::Format::Xml);
}

/// The content files with a signature file made from the same files, signed as the flags say.
inline std::shared_ptr<KesPackage> signedPackage(const QList<TestFile> &files, const QVariantMap &metadata,
                                                 bool v2, bool v1, const QString &name = "Demo.kestrixext")
{
    // Taken from a package, not from the list, so the messages see the files in sorted order
    // whatever order the test gave.
    const QList<KesPackageFilePtr> content = packageOf(files)->sortedPackageFiles();
    QVariantMap signature;
    if (v2) {
        signature.insert("Metadata", metadata);
        signature.insert("SignatureV2",
                         signer().signV2(*KesPackageVerifier::messageV2ForMetadata(metadata, content)));
    }
    // The flags are independent: with both off the signature file holds an empty dictionary. The
    // name enters only this message, and the metadata only the V2 one.
    if (v1) {
        signature.insert("Signature",
                         signer().signV1(*KesPackageVerifier::messageV1ForPackageName(name, content)));
    }
    // The signature file joins after the messages were computed, so it is not covered by its own
    // signatures.
    QList<TestFile> all = files;
    all.append({KesPackageVerifier::SignatureFileName, plist(signature)});
    return packageOf(all);
}

} // namespace signingtest
