#pragma once

// The answer of the signature check: unsigned, verified or invalid, and for a verified signature which
// version verified and (version 2) its signed metadata.

#include <QVariantMap>

#include <memory>
#include <optional>

enum class KesPackageSignatureState : qint64 {
    Unsigned = 0, // no "_Signature.plist"
    Verified = 1,
    Invalid = 2, // a signature file is present but the package does not verify against it
};

class KesPackageSignatureResult {
public:
    /// Keeps the signature number and metadata only for a verified state; 0 and none otherwise.
    static std::shared_ptr<const KesPackageSignatureResult>
    resultWithState(KesPackageSignatureState state, qint32 sigId = 0,
                    std::optional<QVariantMap> sigData = {});

    KesPackageSignatureState state() const { return m_state; }
    /// 1 (RSA, version 1) or 2 (Ed25519, version 2) when verified, else 0.
    qint32 sigId() const { return m_sigId; }
    /// The "Metadata" dictionary of a verified version 2 signature.
    const std::optional<QVariantMap> &sigData() const { return m_sigData; }
    bool isVerified() const { return m_state == KesPackageSignatureState::Verified; }

private:
    KesPackageSignatureResult(KesPackageSignatureState state, qint32 sigId,
                              std::optional<QVariantMap> sigData);

    KesPackageSignatureState m_state;
    qint32 m_sigId;
    std::optional<QVariantMap> m_sigData;
};

using KesPackageSignatureResultPtr = std::shared_ptr<const KesPackageSignatureResult>;
