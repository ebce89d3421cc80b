#pragma once

// What the layout's edits and its first layout need of the action providers: which exist, which one an
// identifier names, whether one is an installed extension (besides the built-in actions the only
// providers a layout row may name), and its options as the options store keeps their values. The
// actions coordinator answers it over the built-in and installed registries.

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesExtensionOption.h"

#include <QList>
#include <QString>

class KesLayoutProviders {
public:
    virtual ~KesLayoutProviders();

    /// Every provider, built-in ones first; a provider two registries know is listed twice.
    virtual QList<KesActionProviderPtr> allProviders() const = 0;
    /// The first provider with the identifier; null when none.
    virtual KesActionProviderPtr providerWithIdentifier(const QString &identifier) const = 0;
    virtual bool isInstalledExtension(const KesActionProviderPtr &provider) const = 0;
    /// The provider's options as the options store reads and writes their values.
    virtual QList<KesExtensionOptionPtr>
    storedOptionsForProvider(const KesActionProviderPtr &provider) const = 0;
};
