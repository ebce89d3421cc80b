#pragma once

// Where action providers are found by identifier: the built-in registry, the installed-extensions
// registry, and the actions coordinator that consults both in order.

#include "Kes/actions/provider/KesActionProvider.h"

#include <QList>
#include <QString>

#include <memory>

class KesActionProviderRegistry {
public:
    virtual ~KesActionProviderRegistry();

    /// Null when the registry knows no provider of that identifier.
    virtual KesActionProviderPtr providerWithIdentifier(const QString &identifier) const = 0;
    virtual QList<KesActionProviderPtr> allProviders() const = 0;
};

using KesActionProviderRegistryPtr = std::shared_ptr<const KesActionProviderRegistry>;
