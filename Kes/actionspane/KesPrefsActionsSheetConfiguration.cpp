/*
 * Works out what the pane's three sheets show and hands them their rows, handlers and close
 * blocks. Rows come from the pane's tree, which is asked for through a callback at each use;
 * providers and the updater come from the services; provenance and available updates come from
 * sources that can be replaced. The count of a provider's rows in the tree links these: it decides
 * which providers the extensions sheet lists, what their subtitles say and which edit makes a new
 * instance. Nothing is cached here, so each call reflects the tree and the services as they are
 * then.
 */
#include "Kes/actionspane/KesPrefsActionsSheetConfiguration.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/extensions/KesBuiltinsRegistry.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/shell/KesPrefsServices.h"

namespace {

QString localizedText(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

} // namespace

KesPrefsActionsSheetConfiguration::KesPrefsActionsSheetConfiguration(KesPrefsServices &services,
                                                                     TreeSource tree)
    : m_services(services), m_tree(std::move(tree)),
      m_provenance(&KesProviderProvenance::provenanceForProvider)
{}

// Null when the services give no updater or one of another type, so callers test the result before
// they use it.
std::shared_ptr<KesExtensionUpdater> KesPrefsActionsSheetConfiguration::updater() const
{
    return std::dynamic_pointer_cast<KesExtensionUpdater>(m_services.prefsExtensionUpdater());
}

void KesPrefsActionsSheetConfiguration::configureActionSettingsSheet(
    KesPrefsActionSettingsSheetViewController &sheet, const KesPrefsItemInfoPtr &item,
    const KesResolvedActionItemPtr &resolved, KesMenuProvider headerMenuProvider,
    KesPrefsSheet::CloseHandler onClose) const
{
    sheet.configureForResolvedActionItem(resolved, item, std::move(headerMenuProvider), std::move(onClose));
}

QList<KesPrefsItemInfoPtr>
KesPrefsActionsSheetConfiguration::actionItemsForProviderIdentifier(const QString &providerIdentifier) const
{
    QList<KesPrefsItemInfoPtr> items;
    // The pane replaces its tree on a reload, so the pointer is asked for anew and serves this
    // call alone.
    const KesPrefsLayoutTree *tree = m_tree ? m_tree() : nullptr;
    if (providerIdentifier.isEmpty() || !tree)
        return items;
    for (const KesPrefsItemInfoPtr &item : tree->allItems())
        if (item->providerIdentifier() == providerIdentifier)
            items.append(item);
    return items;
}

void KesPrefsActionsSheetConfiguration::configureProviderInfoSheet(
    KesPrefsProviderInfoSheetViewController &sheet, const QString &providerIdentifier,
    const KesPrefsItemInfoPtr &selectedItem, const ProviderInfoSheetHandlers &handlers,
    KesPrefsSheet::CloseHandler onClose) const
{
    const KesActionProviderPtr provider = m_services.prefsActionProviderWithIdentifier(providerIdentifier);
    // A sheet opened from a row describes that row; one opened from the extensions sheet has no
    // row and is described by provider and identifier.
    const KesPrefsProviderInfoPtr info =
        selectedItem ? KesPrefsProviderInfo::providerInfoForItemInfo(*selectedItem)
                     : KesPrefsProviderInfo::providerInfoForProvider(provider, providerIdentifier);
    sheet.configureForProviderInfo(info, provider, actionItemsForProviderIdentifier(providerIdentifier),
                                   handlers.reveal, handlers.settings, handlers.newInstance,
                                   std::move(onClose));
}

void KesPrefsActionsSheetConfiguration::configureExtensionsSheet(
    KesPrefsExtensionsSheetViewController &sheet, const ExtensionsSheetHandlers &handlers) const
{
    const std::shared_ptr<KesExtensionUpdater> shared = updater();
    // Asked for before the rows are built, because extensionRowInfos() reads the updater's set of
    // available updates.
    if (shared)
        shared->refreshAvailability();
    sheet.configureWithRows(
        extensionRowInfos(), shared, handlers.info, handlers.newInstance, handlers.viewSource,
        handlers.viewWebPage, [this] { return extensionRowInfos(); }, nullptr);
}

QList<KesPrefsExtensionRowInfoPtr> KesPrefsActionsSheetConfiguration::extensionRowInfos() const
{
    QSet<QString> updates;
    // A source that was set wins over the updater. With neither, the set stays empty and no row is
    // marked as having an update.
    if (m_updates)
        updates = m_updates();
    else if (const auto shared = updater())
        updates = shared->availableUpdateIdentifiers();
    const QStringList order = KesBuiltinsRegistry::defaultProviderOrder();
    QList<KesPrefsExtensionRowInfoPtr> rows;
    for (const KesActionProviderPtr &provider : m_services.prefsActionProviders()) {
        if (!provider)
            continue;
        const QString identifier = provider->identifier();
        const KesProviderProvenance provenance = m_provenance(provider, identifier);
        const bool builtIn = provenance.originKind == KesProviderOriginKind::BuiltIn;
        const qsizetype count = actionItemsForProviderIdentifier(identifier).size();
        if (!builtIn && count == 0)
            continue;
        const bool updateAvailable = updates.contains(identifier);
        QString subtitle;
        QDateTime sortDate;
        // An update outranks the origin in the subtitle, and the origin outranks the date. A
        // built-in provider without an update keeps an invalid sort date.
        if (updateAvailable) {
            subtitle = localizedText("Update available");
            sortDate = provenance.installationDate;
        } else if (builtIn) {
            subtitle = localizedText("Built-in");
        } else {
            sortDate = provenance.installationDate;
            // Without a valid date the subtitle stays empty here, and the count below may become
            // the whole of it.
            QString relative =
                sortDate.isValid() ? KesPrefsControls::relativeTimeStringForDate(sortDate) : QString();
            if (!relative.isEmpty()) {
                // The text lands inside a sentence: "Yesterday" becomes "yesterday" and gives
                // "Installed yesterday" in English.
                relative[0] = relative.at(0).toLower();
                subtitle = (provenance.installationMethod == KesInstallMethod::AutoUpdate
                                ? localizedText("Updated %1")
                                : localizedText("Installed %1"))
                               .arg(relative);
            }
        }
        // A single instance is the ordinary case and goes unmentioned. With three, a built-in
        // provider reads "Built-in · 3 instances" in English.
        if (count != 1) {
            const QString countText = KesLocalizedStrings::countText(count, QStringLiteral("%1 instance"),
                                                                     QStringLiteral("%1 instances"));
            subtitle =
                subtitle.isEmpty() ? countText : localizedText("%1 \u00B7 %2").arg(subtitle, countText);
        }
        const QString builtInName = KesActionProviderIdentifiers::builtInNameForIdentifier(identifier);
        // Both a provider without a built-in name and a name the order lacks give -1, which is
        // turned into kNoRank below before the cast to an unsigned number.
        const qsizetype rank = builtInName.isNull() ? -1 : order.indexOf(builtInName);
        const bool isExtension = bool(std::dynamic_pointer_cast<const KesExtension>(provider));
        // A null name is passed on as an empty string. A provider limited to one instance still
        // counts as addable while the layout has none of it.
        rows.append(std::make_shared<KesPrefsExtensionRowInfo>(
            KesPrefsItemInfo::itemInfoForProvider(provider), identifier, subtitle,
            provider->localizedName().isNull() ? QString(QLatin1String("")) : provider->localizedName(),
            sortDate, rank < 0 ? KesPrefsExtensionRowInfo::kNoRank : quint64(rank),
            provider->offersMultipleInstances() || count == 0, isExtension && !builtIn,
            !builtIn && provenance.verificationKind == KesProviderVerificationKind::Verified, updateAvailable,
            provenance.originURL.isValid() && !provenance.originURL.isEmpty()));
    }
    return rows;
}

KesLayoutEditConstPtr
KesPrefsActionsSheetConfiguration::newInstanceEditForProviderInfo(const KesPrefsProviderInfo &info,
                                                                  const QString &parent, quint64 index) const
{
    if (info.providerIdentifier().isEmpty())
        return nullptr;
    // Whether an instance exists is judged by the pane's tree, not by the store.
    if (actionItemsForProviderIdentifier(info.providerIdentifier()).isEmpty())
        return KesLayoutEdit::createActionWithProviderIdentifier(info.providerIdentifier(), parent, index);
    return KesLayoutEdit::createActionInstanceWithProviderIdentifier(info.providerIdentifier(), parent,
                                                                     index);
}

std::optional<QUrl>
KesPrefsActionsSheetConfiguration::homePageForProviderIdentifier(const QString &providerIdentifier) const
{
    const KesProviderProvenance provenance =
        m_provenance(m_services.prefsActionProviderWithIdentifier(providerIdentifier), providerIdentifier);
    if (provenance.originURL.isValid() && !provenance.originURL.isEmpty())
        return provenance.originURL;
    return std::nullopt;
}
