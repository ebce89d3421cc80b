/*
 * Answers provider questions from two registries, either of which may be null and is then skipped.
 * Built-ins are asked before installed extensions, so that order decides listing and lookup alike.
 */
#include "Kes/layout/KesRegistryLayoutProviders.h"

#include "Kes/extensions/KesExtension.h"

KesRegistryLayoutProviders::KesRegistryLayoutProviders(KesActionProviderRegistryPtr builtins,
                                                       KesActionProviderRegistryPtr installed)
    : m_builtins(std::move(builtins)), m_installed(std::move(installed))
{}

// Joins both lists without removing duplicates: when a built-in and an extension share an
// identifier, both are returned here, while providerWithIdentifier yields only the built-in.
QList<KesActionProviderPtr> KesRegistryLayoutProviders::allProviders() const
{
    QList<KesActionProviderPtr> providers;
    for (const KesActionProviderRegistryPtr &registry : {m_builtins, m_installed}) {
        if (registry)
            providers += registry->allProviders();
    }
    return providers;
}

KesActionProviderPtr KesRegistryLayoutProviders::providerWithIdentifier(const QString &identifier) const
{
    for (const KesActionProviderRegistryPtr &registry : {m_builtins, m_installed}) {
        if (!registry)
            continue;
        if (KesActionProviderPtr provider = registry->providerWithIdentifier(identifier))
            return provider;
    }
    return nullptr;
}

bool KesRegistryLayoutProviders::isInstalledExtension(const KesActionProviderPtr &provider) const
{
    // The same object, not only the same identifier: a built-in and an extension may share one.
    return provider && m_installed && m_installed->providerWithIdentifier(provider->identifier()) == provider;
}

QList<KesExtensionOptionPtr>
KesRegistryLayoutProviders::storedOptionsForProvider(const KesActionProviderPtr &provider) const
{
    // The cast fails for null and for a provider that is not a KesExtension; both then have no
    // stored options.
    if (const auto extension = std::dynamic_pointer_cast<const KesExtension>(provider))
        return extension->extensionOptions();
    return {};
}
