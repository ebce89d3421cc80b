#include "Kes/extensions/KesPackageSignatureResult.h"

KesPackageSignatureResult::KesPackageSignatureResult(KesPackageSignatureState state, qint32 sigId,
                                                     std::optional<QVariantMap> sigData)
    : m_state(state), m_sigId(sigId), m_sigData(std::move(sigData))
{}

KesPackageSignatureResultPtr KesPackageSignatureResult::resultWithState(KesPackageSignatureState state,
                                                                        qint32 sigId,
                                                                        std::optional<QVariantMap> sigData)
{
    const bool verified = state == KesPackageSignatureState::Verified;
    return KesPackageSignatureResultPtr(new KesPackageSignatureResult(
        state, verified ? sigId : 0, verified ? std::move(sigData) : std::nullopt));
}
