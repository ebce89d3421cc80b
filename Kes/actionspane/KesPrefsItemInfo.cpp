/*
 * Builds row models and refreshes them in place while keeping two rules: an icon is never null,
 * and the lower-case name follows the display name. Construction, the bulk update and the single
 * setters all pass through the same icon fallback and the same name setter, so neither rule
 * depends on the caller.
 */
#include "Kes/actionspane/KesPrefsItemInfo.h"

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/popup/KesIcon.h"

#include <QLocale>

namespace {

std::shared_ptr<const KesIcon> iconOrEmpty(std::shared_ptr<const KesIcon> icon)
{
    return icon ? std::move(icon) : KesIcon::noIcon();
}

} // namespace

// The provenance record is copied, so the pointer has to stay valid only during the call;
// itemInfoForProvider passes the address of a local.
KesPrefsItemInfo::KesPrefsItemInfo(const QString &layoutItemIdentifier, qint32 kind,
                                   const QString &providerIdentifier, const QString &providerName,
                                   const QString &displayName, const QString &nameOverride,
                                   std::shared_ptr<const KesIcon> providerIcon,
                                   std::shared_ptr<const KesIcon> displayIcon,
                                   const QString &iconSpecifierOverride, const QString &colorKey,
                                   const KesProviderProvenance *providerProvenance, qint32 presentationMode,
                                   bool presentationCommandsEnabled, bool duplicationCommandsEnabled,
                                   bool actionSettingsEnabled, bool enabled, bool deletable, bool draggable)
    : m_layoutItemIdentifier(layoutItemIdentifier), m_kind(kind), m_providerIdentifier(providerIdentifier),
      m_providerName(providerName), m_nameOverride(nameOverride),
      m_providerIcon(iconOrEmpty(std::move(providerIcon))),
      m_displayIcon(iconOrEmpty(std::move(displayIcon))), m_iconSpecifierOverride(iconSpecifierOverride),
      m_colorKey(colorKey),
      m_providerProvenance(providerProvenance
                               ? *providerProvenance
                               : KesProviderProvenance::provenanceForProvider(nullptr, QString())),
      m_presentationMode(presentationMode), m_presentationCommandsEnabled(presentationCommandsEnabled),
      m_duplicationCommandsEnabled(duplicationCommandsEnabled),
      m_actionSettingsEnabled(actionSettingsEnabled), m_enabled(enabled), m_deletable(deletable),
      m_draggable(draggable)
{
    // Set through the setter and not in the initialiser list, because the setter also derives the
    // filter name: "Copy Link" gives "copy link".
    setDisplayName(displayName);
}

// Accepts a null provider and then gives a row with empty texts, the empty icon and no commands.
KesPrefsItemInfoPtr
KesPrefsItemInfo::itemInfoForProvider(const std::shared_ptr<const KesActionProvider> &provider)
{
    const QString identifier = provider ? provider->identifier() : QString();
    const QString name = provider ? provider->localizedName() : QString();
    const std::shared_ptr<const KesIcon> icon = provider ? provider->icon() : nullptr;
    const KesProviderProvenance provenance =
        KesProviderProvenance::provenanceForProvider(provider, identifier);
    // One identifier serves as both layout item and provider, and one name as both provider and
    // display name, so the row never counts as renamed. Of the flags, only enabled is fixed to
    // true; duplication follows the provider.
    auto info = std::make_shared<KesPrefsItemInfo>(
        identifier, 1, identifier, name.isNull() ? QStringLiteral("") : name,
        name.isNull() ? QStringLiteral("") : name, QString(), icon, icon, QString(), QString(), &provenance,
        0, false, provider && provider->offersMultipleInstances(), false, true, false, false);
    // The cast of a null provider, or of one that is not an extension, gives null and so false.
    info->setProviderHasViewableSource(bool(std::dynamic_pointer_cast<const KesExtension>(provider)));
    return info;
}

// Copies field by field, so a field added to the class has to be added here too, or views holding
// this object would go on showing its old value.
void KesPrefsItemInfo::updateWithItemInfo(const KesPrefsItemInfo &other)
{
    if (&other == this)
        return;
    m_layoutItemIdentifier = other.m_layoutItemIdentifier;
    m_kind = other.m_kind;
    m_providerIdentifier = other.m_providerIdentifier;
    m_providerName = other.m_providerName;
    m_nameOverride = other.m_nameOverride;
    m_providerIcon = iconOrEmpty(other.m_providerIcon);
    m_displayIcon = iconOrEmpty(other.m_displayIcon);
    m_iconSpecifierOverride = other.m_iconSpecifierOverride;
    m_colorKey = other.m_colorKey;
    m_providerProvenance = other.m_providerProvenance;
    m_presentationMode = other.m_presentationMode;
    m_separatorStyle = other.m_separatorStyle;
    m_insertionPoint = other.m_insertionPoint;
    m_presentationCommandsEnabled = other.m_presentationCommandsEnabled;
    m_duplicationCommandsEnabled = other.m_duplicationCommandsEnabled;
    m_actionSettingsEnabled = other.m_actionSettingsEnabled;
    m_providerHasViewableSource = other.m_providerHasViewableSource;
    m_enabled = other.m_enabled;
    m_deletable = other.m_deletable;
    m_draggable = other.m_draggable;
    // Goes through the setter so that the filter name is derived again along with the display
    // name.
    setDisplayName(other.m_displayName);
}

void KesPrefsItemInfo::setDisplayName(const QString &name)
{
    m_displayName = name;
    // Uses the default locale at the time of the call. Text compared with this has to be
    // lower-cased by the same locale, since Turkish, for one, maps "I" to a dotless letter.
    m_localizedLowercaseName = QLocale().toLower(name);
}

void KesPrefsItemInfo::setProviderIcon(std::shared_ptr<const KesIcon> icon)
{
    m_providerIcon = iconOrEmpty(std::move(icon));
}

void KesPrefsItemInfo::setDisplayIcon(std::shared_ptr<const KesIcon> icon)
{
    m_displayIcon = iconOrEmpty(std::move(icon));
}
