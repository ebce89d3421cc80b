#pragma once

// Where action providers are found by identifier: the built-in registry and the installed-extensions
// registry both answer it, and the actions coordinator asks them in that order. Main thread.

#include "Kes/actions/provider/KesActionProvider.h"

#include <QList>
#include <QString>

#include <memory>

class KesActionProviderRegistry {
public:
    virtual ~KesActionProviderRegistry();

    /// The provider registered under the identifier; null for none.
    virtual KesActionProviderPtr providerWithIdentifier(const QString &identifier) const = 0;
    virtual QList<KesActionProviderPtr> allProviders() const = 0;
    /// What stands in the popup for a provider of the identifier that may not run yet (an extension that
    /// waits for the user's confirmation on this machine); null for none, which the base answers.
    virtual KesActionProviderPtr providerAwaitingConfirmationWithIdentifier(const QString &identifier) const;
};

using KesActionProviderRegistryPtr = std::shared_ptr<const KesActionProviderRegistry>;
