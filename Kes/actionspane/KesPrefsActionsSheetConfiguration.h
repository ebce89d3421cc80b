#pragma once

// How the Actions pane fills its three sheets: the action settings sheet of one action, the extension
// info sheet of one provider, and the extensions sheet with its rows. The pane owns the sheets and the
// tree of its rows and calls in here; the handlers it passes should hold it weakly. Main thread.

#include "Kes/actionspane/KesPrefsActionSettingsSheetViewController.h"
#include "Kes/actionspane/KesPrefsExtensionRowInfo.h"
#include "Kes/actionspane/KesPrefsExtensionsSheetViewController.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"
#include "Kes/actionspane/KesPrefsProviderInfo.h"
#include "Kes/actionspane/KesPrefsProviderInfoSheetViewController.h"
#include "Kes/extensions/KesProviderProvenance.h"
#include "Kes/layout/KesLayoutEdit.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KesPrefsServices;

class KesPrefsActionsSheetConfiguration {
public:
    using TreeSource = std::function<const KesPrefsLayoutTree *()>;
    using ProvenanceSource = std::function<KesProviderProvenance(
        const std::shared_ptr<const KesActionProvider> &, const QString &)>;
    using UpdatesSource = std::function<QSet<QString>()>;

    /// What the extensions sheet's commands do; the pane's operations.
    struct ExtensionsSheetHandlers {
        KesPrefsExtensionsSheetViewController::Handler info;
        KesPrefsExtensionsSheetViewController::Handler newInstance;
        KesPrefsExtensionsSheetViewController::Handler viewSource;
        KesPrefsExtensionsSheetViewController::Handler viewWebPage;
    };
    struct ProviderInfoSheetHandlers {
        KesPrefsProviderInfoSheetViewController::ItemHandler reveal;
        KesPrefsProviderInfoSheetViewController::ItemHandler settings;
        KesPrefsProviderInfoSheetViewController::NewInstanceHandler newInstance;
    };

    KesPrefsActionsSheetConfiguration(KesPrefsServices &services, TreeSource tree);

    /// Where provenance records and available updates come from (tests).
    void setProvenanceSource(ProvenanceSource source) { m_provenance = std::move(source); }
    void setUpdatesSource(UpdatesSource source) { m_updates = std::move(source); }

    void configureActionSettingsSheet(KesPrefsActionSettingsSheetViewController &sheet,
                                      const KesPrefsItemInfoPtr &item,
                                      const KesResolvedActionItemPtr &resolved,
                                      KesMenuProvider headerMenuProvider,
                                      KesPrefsSheet::CloseHandler onClose) const;
    /// The rows of the tree (pre-order) of the provider; none for an empty identifier.
    QList<KesPrefsItemInfoPtr> actionItemsForProviderIdentifier(const QString &providerIdentifier) const;
    void configureProviderInfoSheet(KesPrefsProviderInfoSheetViewController &sheet,
                                    const QString &providerIdentifier,
                                    const KesPrefsItemInfoPtr &selectedItem,
                                    const ProviderInfoSheetHandlers &handlers,
                                    KesPrefsSheet::CloseHandler onClose) const;
    /// Refreshes the updater's availability, then configures the sheet with fresh rows; its reload
    /// handler builds them afresh. The configuration must outlive the sheet's presentations.
    void configureExtensionsSheet(KesPrefsExtensionsSheetViewController &sheet,
                                  const ExtensionsSheetHandlers &handlers) const;
    /// One row per provider of the services, in their order; installed extensions without an action in
    /// the layout have none.
    QList<KesPrefsExtensionRowInfoPtr> extensionRowInfos() const;
    /// The edit of a new action of the provider at the place: its canonical action when the layout has
    /// none of it yet, else a further instance. Null for an empty identifier.
    KesLayoutEditConstPtr newInstanceEditForProviderInfo(const KesPrefsProviderInfo &info,
                                                         const QString &parent, quint64 index) const;
    /// The provider's public page, when it has one.
    std::optional<QUrl> homePageForProviderIdentifier(const QString &providerIdentifier) const;

private:
    std::shared_ptr<KesExtensionUpdater> updater() const;

    KesPrefsServices &m_services;
    TreeSource m_tree;
    ProvenanceSource m_provenance;
    UpdatesSource m_updates;
};
