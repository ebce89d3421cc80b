/*
 * Answers each provider question by scanning one list of entries, fixed at construction, in its
 * given order. Entries with a null provider are passed over.
 */
#include "Kes/layout/KesLayoutProviderList.h"

KesLayoutProviderList::KesLayoutProviderList(QList<Entry> entries) : m_entries(std::move(entries)) {}

QList<KesActionProviderPtr> KesLayoutProviderList::allProviders() const
{
    QList<KesActionProviderPtr> providers;
    for (const Entry &entry : m_entries) {
        if (entry.provider)
            providers.append(entry.provider);
    }
    return providers;
}

// When two entries share an identifier, the earlier one is returned.
KesActionProviderPtr KesLayoutProviderList::providerWithIdentifier(const QString &identifier) const
{
    for (const Entry &entry : m_entries) {
        if (entry.provider && entry.provider->identifier() == identifier)
            return entry.provider;
    }
    return nullptr;
}

// Matches the provider object itself, not its identifier. The result points into m_entries, so it
// must not outlive this list.
const KesLayoutProviderList::Entry *
KesLayoutProviderList::entryFor(const KesActionProviderPtr &provider) const
{
    for (const Entry &entry : m_entries) {
        if (provider && entry.provider == provider)
            return &entry;
    }
    return nullptr;
}

bool KesLayoutProviderList::isInstalledExtension(const KesActionProviderPtr &provider) const
{
    // A provider outside the list counts as not installed.
    const Entry *entry = entryFor(provider);
    return entry && entry->installedExtension;
}

QList<KesExtensionOptionPtr>
KesLayoutProviderList::storedOptionsForProvider(const KesActionProviderPtr &provider) const
{
    // An unknown provider has no options, the same answer as for one listed without options.
    const Entry *entry = entryFor(provider);
    return entry ? entry->options : QList<KesExtensionOptionPtr>();
}
