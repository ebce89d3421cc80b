#pragma once

// Makes the first layout: one canonical root action per provider, in the older versions' action order
// ("CombinedItemOrder", whose registered default is the built-in actions' default order, so a fresh
// store gets that order), then every other provider by identifier; the older enable switches,
// icon-or-text choices and option values come along. Runs once at start-up while the store holds no
// live root row. Failures are only logged: a provider whose row cannot be made or saved is left out and
// the next one takes its place in the order. Main thread only.

#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/layout/KesLayoutProviders.h"
#include "Kes/layout/KesLayoutStore.h"
#include "Platform/foundation/KesError.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class KesLayoutMigrator {
public:
    using Item = KesLayoutStore::Item;
    using IdentifierMaker = std::function<QString()>;

    KesLayoutMigrator(std::shared_ptr<KesLayoutStore> layoutStore,
                      std::shared_ptr<const KesLayoutProviders> providerRegistry);

    const std::shared_ptr<KesLayoutStore> &layoutStore() const { return m_layoutStore; }
    const std::shared_ptr<const KesLayoutProviders> &providerRegistry() const { return m_providerRegistry; }
    /// XVCreateULID by default.
    void setIdentifierMaker(IdentifierMaker maker);

    void migrateLegacyActionLayoutIfNeeded();

    /// The providers by their older identity (a later one of the same identity wins).
    QHash<QString, KesActionProviderPtr> providersByMigrationIdentifier() const;
    /// Every provider once, by identifier.
    QList<KesActionProviderPtr> providersForMigration() const;
    /// One unsaved root action row at sort key (sortIndex + 1) × 1000.
    Item createMigratedRootActionLayoutItemForProviderIdentifier(const QString &providerIdentifier,
                                                                 const QString &populatorName,
                                                                 quint64 sortIndex, KesErrorPtr *error);
    void migrateLegacyOptionValuesForLayoutItem(const Item &item, const KesActionProviderPtr &provider,
                                                QList<KesErrorPtr> *failures);
    void migrateLegacyNonSecretOption(const KesExtensionOption &option, const QString &legacyKey,
                                      const QString &layoutItemIdentifier, KesOptionsStore &optionsStore,
                                      QList<KesErrorPtr> *failures);
    void migrateLegacySecretOption(const KesExtensionOption &option, const QString &legacyKey,
                                   const QString &layoutItemIdentifier, KesOptionsStore &optionsStore);
    /// A built-in's older icon-or-text choice: 1 icon, 2 text, 0 when none is stored or not built in.
    qint32 legacyPresentationModeForProviderIdentifier(const QString &providerIdentifier) const;

private:
    std::shared_ptr<KesLayoutStore> m_layoutStore;
    std::shared_ptr<const KesLayoutProviders> m_providerRegistry;
    IdentifierMaker m_identifierMaker;
};
