#pragma once

// The installed extensions: one KesExtension per identifier, built from the newest stored package row of
// that identifier. Loaded at start (converting an older version's extensions folder once), reloaded after
// the store changed (keeping every object whose row still has the same digest), added to by the
// installer, and swept of rows that are superseded or that no action has used since the cut-off. It is
// the resolver through which installed extensions find their current rows. Main thread, on the store's
// main-queue context; make it with std::make_shared (extensions hold it weakly).

#include "Kes/actions/provider/KesActionProviderRegistry.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionEntityResolving.h"
#include "Kes/extensions/KesExtensionsRegistryDelegate.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageInstallContext.h"
#include "Kes/extensions/KesUnconfirmedExtensionProvider.h"
#include "Kes/shell/core/KesCoreDataManager.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>

#include <memory>
#include <optional>

class KesExtensionsRegistry : public KesActionProviderRegistry,
                              public KesExtensionEntityResolving,
                              public std::enable_shared_from_this<KesExtensionsRegistry> {
public:
    explicit KesExtensionsRegistry(std::shared_ptr<KesCoreDataManager> coreDataManager);

    void setDelegate(std::weak_ptr<KesExtensionsRegistryDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<KesCoreDataManager> &coreDataManager() const { return m_coreDataManager; }

    /// The conversion of an older version's extensions (when the store holds no package yet), then the
    /// load from the store.
    void loadExtensionsMigratingIfNeeded();
    void loadInstalledExtensionsFromStore();
    /// Brings the registered extensions in line with the live rows after the store changed.
    void reloadInstalledExtensions();
    /// Deletes superseded rows, and the rows of identifiers no live action used since before the cut-off.
    void sweepSupersededPackagesBefore(const QDateTime &cutoff);
    /// Stores the package as a new row (strict signature policy), builds, saves and registers its
    /// extension; null with the error, the context rolled back.
    KesExtensionPtr storeExtensionFromPackage(const KesPackageListingPtr &package,
                                              const KesPackageInstallContextPtr &installContext,
                                              KesErrorPtr *error);
    /// Replaces any extension of the same identifier; an empty identifier is ignored.
    void registerInstalledExtension(const KesExtensionPtr &extension);
    KesExtensionPtr extensionFromPackageEntity(const std::shared_ptr<KesdPackage> &row, KesErrorPtr *error);

    const QHash<QString, KesExtensionPtr> &installedExtensions() const { return m_installedExtensions; }
    KesExtensionPtr installedExtensionWithIdentifier(const QString &identifier) const
    {
        return m_installedExtensions.value(identifier);
    }
    qsizetype numberOfInstalledExtensions() const { return m_installedExtensions.size(); }
    /// Extensions that arrived through sync and wait for the user's confirmation on this machine before
    /// they run (see KesExtensionConfirmations), by identifier, each as its stand-in: an unsigned one is
    /// not even parsed until confirmed, since parsing evaluates its module's top level.
    const QHash<QString, KesUnconfirmedExtensionProviderPtr> &extensionsAwaitingConfirmation() const
    {
        return m_awaitingConfirmation;
    }
    /// The user confirmed the package of that digest here: it runs from now on.
    void confirmExtension(const QString &identifier, const QString &digest);
    /// What a press of a waiting extension's stand-in action runs: the shell asks the user there.
    void setConfirmationRequest(KesUnconfirmedExtensionProvider::ConfirmationRequest request)
    {
        m_confirmationRequest = std::move(request);
    }
    bool hasInstalledExtensions() const { return !m_installedExtensions.isEmpty(); }

    // Provider registry.
    KesActionProviderPtr providerWithIdentifier(const QString &identifier) const override;
    QList<KesActionProviderPtr> allProviders() const override;
    /// A stand-in over the waiting extension, which never runs any of its code.
    KesActionProviderPtr providerAwaitingConfirmationWithIdentifier(const QString &identifier) const override;

    // Resolver.
    std::shared_ptr<KesdPackage> packageEntityWithIdentifier(const QString &identifier) const override;
    std::shared_ptr<platform::ObjectContext> managedObjectContext() const override;

    // Steps.
    /// Identifier to its newest row; empty when the fetch fails.
    QMap<QString, std::shared_ptr<KesdPackage>> livePackagesByIdentifier() const;
    bool hasPersistedExtensions() const;
    /// Whether a layout action that is not trashed uses the provider; none when the count failed.
    static std::optional<bool>
    hasLiveActionReferenceForIdentifier(const QString &identifier,
                                        const std::shared_ptr<platform::ObjectContext> &context);
    /// The latest trash time of the identifier's actions, else the time of the newest row, else the
    /// distant past.
    static QDateTime
    unusedSettleBaselineForIdentifier(const QString &identifier, const std::shared_ptr<KesdPackage> &newest,
                                      const std::shared_ptr<platform::ObjectContext> &context);

private:
    void migrateLegacyExtensionsIfNeeded();
    /// Builds and admits the row's extension, or holds it back unparsed; a failure keeps what was there.
    void loadPackageRow(const QString &identifier, const std::shared_ptr<KesdPackage> &row);
    /// Registers the extension unless it waits for confirmation; false when it waits.
    bool admitExtension(const KesExtensionPtr &extension, const std::shared_ptr<KesdPackage> &row);
    /// For a row not confirmed here: when its package is not validly signed, it waits (or, recorded as
    /// signed, is refused) from its static descriptor alone, without any of its code evaluated; true
    /// then. False for a signed package, or one whose static part fails, which is built as any other.
    bool holdBackUnsignedWithoutParsing(const QString &identifier, const std::shared_ptr<KesdPackage> &row);
    void awaitConfirmation(const QString &identifier, KesUnconfirmedExtensionProviderPtr standIn);
    KesUnconfirmedExtensionProviderPtr standInFor(const std::shared_ptr<KesdPackage> &row,
                                                  KesExtensionDescriptorPtr descriptor,
                                                  KesExtensionPtr extension) const;
    /// Logs a package that could not be built; one that was signed and no longer verifies is also told to
    /// the delegate, once per stored package.
    void reportLoadFailure(const QString &identifier, const std::shared_ptr<KesdPackage> &row,
                           const KesErrorPtr &error);

    std::shared_ptr<KesCoreDataManager> m_coreDataManager;
    std::weak_ptr<KesExtensionsRegistryDelegate> m_delegate;
    QHash<QString, KesExtensionPtr> m_installedExtensions;
    QHash<QString, KesUnconfirmedExtensionProviderPtr> m_awaitingConfirmation;
    QSet<QString> m_toldRefusals; // identifier and digest of each refused package told
    KesUnconfirmedExtensionProvider::ConfirmationRequest m_confirmationRequest;
};

using KesExtensionsRegistryPtr = std::shared_ptr<KesExtensionsRegistry>;
