/*
 * Builds a fixed record of an action provider from a live provider, an outline item or plain
 * values. Both factories go through the constructor, which fills in a missing name, icon or
 * provenance, so the gaps are handled in one place.
 */
#include "Kes/actionspane/KesPrefsProviderInfo.h"

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/popup/KesIcon.h"

KesPrefsProviderInfo::KesPrefsProviderInfo(const QString &providerIdentifier, const QString &providerName,
                                           std::shared_ptr<const KesIcon> providerIcon,
                                           const std::optional<KesProviderProvenance> &providerProvenance,
                                           bool duplicationCommandsEnabled)
    : m_providerIdentifier(providerIdentifier),
      m_providerName(providerName.isNull() ? QString(QLatin1String("")) : providerName),
      m_providerIcon(providerIcon ? std::move(providerIcon) : KesIcon::noIcon()),
      m_providerProvenance(providerProvenance
                               ? *providerProvenance
                               : KesProviderProvenance::provenanceForProvider(nullptr, providerIdentifier)),
      m_duplicationCommandsEnabled(duplicationCommandsEnabled)
{}

KesPrefsProviderInfoPtr
KesPrefsProviderInfo::providerInfoForProvider(const std::shared_ptr<const KesActionProvider> &provider,
                                              const QString &providerIdentifier)
{
    QString identifier = providerIdentifier;
    // If the caller passes "a" and the provider reports "b", the record holds "b"; with no
    // provider, or one whose identifier is empty, it keeps "a". The provenance lookup below uses
    // the identifier chosen here.
    if (provider && !provider->identifier().isEmpty())
        identifier = provider->identifier();
    // Without a provider, the null name and icon are left for the constructor to replace, and
    // duplication is off.
    return std::make_shared<KesPrefsProviderInfo>(
        identifier, provider ? provider->localizedName() : QString(), provider ? provider->icon() : nullptr,
        KesProviderProvenance::provenanceForProvider(provider, identifier),
        provider && provider->offersMultipleInstances());
}

KesPrefsProviderInfoPtr KesPrefsProviderInfo::providerInfoForItemInfo(const KesPrefsItemInfo &item)
{
    // Takes the item's own values, so no live provider is needed.
    return std::make_shared<KesPrefsProviderInfo>(item.providerIdentifier(), item.providerName(),
                                                  item.providerIcon(), item.providerProvenance(),
                                                  item.duplicationCommandsEnabled());
}
