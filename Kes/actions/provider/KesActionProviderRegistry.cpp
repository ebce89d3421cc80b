#include "Kes/actions/provider/KesActionProviderRegistry.h"

KesActionProviderRegistry::~KesActionProviderRegistry() = default;

KesActionProviderPtr
KesActionProviderRegistry::providerAwaitingConfirmationWithIdentifier(const QString &) const
{
    return nullptr;
}
