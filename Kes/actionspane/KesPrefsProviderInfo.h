#pragma once

// What the extension and action sheets know of one action provider: identifier, name, icon, where it
// came from, and whether it allows several instances of its action. Immutable.

#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/extensions/KesProviderProvenance.h"

#include <QString>

#include <memory>
#include <optional>

class KesActionProvider;
class KesIcon;
class KesPrefsProviderInfo;
using KesPrefsProviderInfoPtr = std::shared_ptr<const KesPrefsProviderInfo>;

class KesPrefsProviderInfo {
public:
    /// A null name becomes "", a null icon the empty icon, and no provenance the record computed for no
    /// provider and the identifier (so a built-in identifier still reads as built in).
    KesPrefsProviderInfo(const QString &providerIdentifier, const QString &providerName,
                         std::shared_ptr<const KesIcon> providerIcon,
                         const std::optional<KesProviderProvenance> &providerProvenance,
                         bool duplicationCommandsEnabled);

    /// The provider's own identifier, else the given one.
    static KesPrefsProviderInfoPtr
    providerInfoForProvider(const std::shared_ptr<const KesActionProvider> &provider,
                            const QString &providerIdentifier);
    static KesPrefsProviderInfoPtr providerInfoForItemInfo(const KesPrefsItemInfo &item);

    const QString &providerIdentifier() const { return m_providerIdentifier; }
    const QString &providerName() const { return m_providerName; }
    /// Never null.
    const std::shared_ptr<const KesIcon> &providerIcon() const { return m_providerIcon; }
    const KesProviderProvenance &providerProvenance() const { return m_providerProvenance; }
    bool duplicationCommandsEnabled() const { return m_duplicationCommandsEnabled; }

private:
    QString m_providerIdentifier;
    QString m_providerName;
    std::shared_ptr<const KesIcon> m_providerIcon;
    KesProviderProvenance m_providerProvenance;
    bool m_duplicationCommandsEnabled;
};
