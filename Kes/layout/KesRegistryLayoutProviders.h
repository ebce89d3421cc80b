#pragma once

// The program's answer to what the layout needs of its providers: the built-in registry first, then the
// installed extensions, whose options are the ones their configuration declares.

#include "Kes/actions/provider/KesActionProviderRegistry.h"
#include "Kes/layout/KesLayoutProviders.h"

class KesRegistryLayoutProviders : public KesLayoutProviders {
public:
    KesRegistryLayoutProviders(KesActionProviderRegistryPtr builtins, KesActionProviderRegistryPtr installed);

    QList<KesActionProviderPtr> allProviders() const override;
    KesActionProviderPtr providerWithIdentifier(const QString &identifier) const override;
    bool isInstalledExtension(const KesActionProviderPtr &provider) const override;
    QList<KesExtensionOptionPtr>
    storedOptionsForProvider(const KesActionProviderPtr &provider) const override;

private:
    KesActionProviderRegistryPtr m_builtins;
    KesActionProviderRegistryPtr m_installed;
};
