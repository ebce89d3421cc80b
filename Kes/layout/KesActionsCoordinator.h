#pragma once

// The join of the layout with the action providers of the registries (built in first, then installed).
// It answers which providers exist, what the layout looks like for the settings list (a snapshot), and
// which resolved items the popup menu is built from; and it holds where rows go: sort keys when a row is
// placed among its siblings, and the place of a newly installed action (just above or below the one
// separator the user marked, else the end of the root). Nothing is cached: every answer is computed
// from the store and the registries at the moment of the call, so the popup and the settings show what
// sync has just imported. It applies the layout edits too, through the editor it owns, whose host it is.
// Main thread only.

#include "Kes/actions/provider/KesActionProviderRegistry.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/extensions/KesResolvedLayoutItem.h"
#include "Kes/layout/KesLayoutEditResult.h"
#include "Kes/layout/KesLayoutEditor.h"
#include "Kes/layout/KesLayoutEditorHost.h"
#include "Kes/layout/KesLayoutSnapshot.h"
#include "Kes/layout/KesLayoutStore.h"
#include "Platform/store/DecimalNumber.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <limits>
#include <memory>

class KesActionsCoordinator : public KesActionProviderRegistry, public KesLayoutEditorHost {
public:
    using Item = KesLayoutStore::Item;
    /// The index that means "after the last child".
    static constexpr quint64 kEndIndex = std::numeric_limits<quint64>::max();

    /// The registries in consultation order; null ones are left out.
    explicit KesActionsCoordinator(std::shared_ptr<KesLayoutStore> layoutStore,
                                   const QList<KesActionProviderRegistryPtr> &providerRegistries = {});
    ~KesActionsCoordinator() override;
    KesActionsCoordinator(const KesActionsCoordinator &) = delete;
    KesActionsCoordinator &operator=(const KesActionsCoordinator &) = delete;

    const std::shared_ptr<KesLayoutStore> &layoutStore() const { return m_layoutStore; }
    const QList<KesActionProviderRegistryPtr> &providerRegistries() const { return m_providerRegistries; }

    // Providers.
    /// Every registry's providers, in registry order (one that two registries know is listed twice).
    QList<KesActionProviderPtr> allProviders() const override;
    /// The first registry's provider that has the identifier; null when none has it.
    KesActionProviderPtr providerWithIdentifier(const QString &identifier) const override;
    /// The first registry's stand-in for a provider that waits for confirmation; null when none has one.
    KesActionProviderPtr providerAwaitingConfirmationWithIdentifier(const QString &identifier) const override;
    /// An extension object, whichever registry holds it: with the built-in actions the only providers a
    /// layout row may name.
    bool isInstalledExtension(const KesActionProviderPtr &provider) const override;
    /// An extension's declared options; none for other providers.
    QList<KesExtensionOptionPtr>
    storedOptionsForProvider(const KesActionProviderPtr &provider) const override;

    // Layout edits.
    /// Every edit goes through this editor (its clock and identifiers can be set for tests).
    KesLayoutEditor &layoutEditor() const { return *m_editor; }
    /// Applies the edit; trashed rows within the cut-off may come back (none: no trashed row may).
    KesLayoutEditResultPtr applyLayoutEdit(const KesLayoutEditConstPtr &edit, const QDateTime &horizonCutoff,
                                           KesErrorPtr *error = nullptr);
    KesLayoutEditResultPtr applyLayoutEdit(const KesLayoutEditConstPtr &edit, KesErrorPtr *error = nullptr);
    /// The canonical action of a newly installed provider at the new-action position, unless a reachable
    /// action of it exists; created says whether a row was made.
    KesLayoutEditResultPtr ensureActionLayoutItemForProviderIdentifier(const QString &providerIdentifier,
                                                                       bool *created = nullptr,
                                                                       KesErrorPtr *error = nullptr);

    // The settings list and the popup.
    /// Reachable canonical actions that the dedup plan hides until the repair trashes them.
    QSet<QString> collapsedAwayCanonicalActionIdentifiers() const;
    /// The live tree, collapsed-away rows left out.
    std::shared_ptr<const KesLayoutSnapshot> layoutSnapshot() const override;
    KesLayoutSnapshotItemPtr
    snapshotItemForLayoutItem(const Item &item, const QSet<QString> &collapsedAway,
                              const QString &insertionPointSeparatorIdentifier) const;
    /// What the popup is built from: root rows in layout order, disabled actions, actions without an
    /// installed provider, empty folders and collapsed-away rows left out. An action whose provider waits
    /// for the user's confirmation stays, resolved with the registry's stand-in, which runs none of it.
    QList<KesResolvedLayoutItemPtr> resolvedRootLayoutItems() const;
    /// Null for a row that is left out of the popup.
    KesResolvedLayoutItemPtr resolvedLayoutItemForLayoutItem(const Item &item,
                                                             const QSet<QString> &collapsedAway) const;
    /// The row with the identifier resolved, whatever its enabled and trashed state.
    KesResolvedActionItemPtr resolvedActionItemWithLayoutItemIdentifier(const QString &identifier) const;
    /// Null for a null row, a row that is not an action, and an action whose provider is not found.
    KesResolvedActionItemPtr resolvedActionItemForLayoutItem(const Item &item) const;

    // Derived values of one row.
    /// An action's provider identifier; null for every other kind (a separator's field holds flag words).
    static QString providerIdentifierForLayoutItem(const Item &item);
    /// KesSeparatorStyle of a separator's flags; 0 for other kinds.
    static qint32 separatorStyleForLayoutItem(const Item &item);
    /// KesInsertionPoint of a separator's flags; 0 for other kinds.
    static qint32 insertionPointForLayoutItem(const Item &item);
    /// Folder: its name, else "Folder". Action: its name, else the provider's name, else the provider
    /// identifier, else "Unavailable Action". Other kinds: "".
    QString displayNameForLayoutItem(const Item &item, qint32 kind, const KesActionProviderPtr &provider,
                                     const QString &providerIdentifier) const override;
    /// The stored mode (3 taking effect as 1), else the provider's declared one, else 1 for actions and
    /// folders and 3 for the rest.
    static qint32 effectivePresentationModeForLayoutItem(const Item &item, qint32 kind,
                                                         const KesActionProviderPtr &provider);
    /// Null while colour features are off; else the row's valid colour key, else the provider's.
    static QString effectiveColorKeyForLayoutItem(const Item &item, const KesActionProviderPtr &provider);
    /// Actions and folders.
    bool presentationCommandsEnabledForKind(qint32 kind, const KesActionProviderPtr &provider) const override;
    /// A key of the action colour palette.
    bool isValidColorKey(const QString &key) const override;
    /// Stops the sign-ins of the shared sign-in coordinator running for these rows (trashed just now).
    void cancelAuthForLayoutItemIdentifiers(const QStringList &identifiers) const override;
    /// An action: its own icon, else the provider's. A folder: its own, else none. Others: none.
    static std::shared_ptr<const KesIcon> displayIconForLayoutItem(const Item &item, qint32 kind,
                                                                   const KesActionProviderPtr &provider);

    /// Places the row at the index (clamped) among the siblings (in layout order; the row is taken out
    /// first when it is there): a key between the neighbours when one fits, and nothing else changes;
    /// else the row is inserted into the list at the index and the whole list renumbered.
    static void assignSortKeyForLayoutItem(const Item &item, QList<Item> &siblings, quint64 index);
    /// The key for that position among siblings that do not hold the row; null when none fits (a
    /// neighbour without a usable key, or no gap above 0.000001).
    static platform::DecimalNumber sparseSortKeyForInsertionAtIndex(quint64 index,
                                                                    const QList<Item> &siblings);
    /// 1000, 2000, 3000, … in list order.
    static void rerankLayoutItems(const QList<Item> &items);

    /// The reachable separator that holds the new-action insertion point; the first in depth-first
    /// layout order when several do; null when none.
    Item insertionPointSeparator() const override;
    /// The first row of the set met in a depth-first walk of the live tree below the folder (nullptr:
    /// the root); null when none.
    Item firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers) const;
    /// Where a new action goes: the parent's identifier (null: the root) and the child index (kEndIndex:
    /// the end).
    void getNewActionInsertionParentIdentifier(QString *parentIdentifier, quint64 *childIndex) const override;

private:
    KesResolvedActionItemPtr resolvedActionItemForLayoutItem(const Item &item,
                                                             const KesActionProviderPtr &provider) const;
    Item firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers,
                                 QSet<const KesdLayoutItem *> &visited) const;

    std::shared_ptr<KesLayoutStore> m_layoutStore;
    QList<KesActionProviderRegistryPtr> m_providerRegistries;
    std::unique_ptr<KesLayoutEditor> m_editor;
};
