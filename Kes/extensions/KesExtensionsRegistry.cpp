#include "Kes/extensions/KesExtensionsRegistry.h"

#include "Kes/extensions/KesExtensionConfirmations.h"

#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesLegacyPackageReader.h"
#include "Kes/extensions/KesManagedExtensionBacking.h"
#include "Kes/extensions/KesOptionRows.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/extensions/KesPackageLoader.h"
#include "Kes/extensions/KesStoredPackage.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesMigrationSupport.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Kes/shell/core/KesdPackage.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include "Platform/store/ObjectContext.h"
#include "Platform/store/StoreMirror.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

namespace {

// The layout's stored kind of an action row.
constexpr qint32 kActionKind = 1;

QString describe(const KesErrorPtr &error)
{
    return error ? error->localizedDescription() : QString();
}

QString describe(const std::optional<QVariantMap> &data)
{
    return data ? QString::fromUtf8(QJsonDocument::fromVariant(*data).toJson(QJsonDocument::Compact))
                : QStringLiteral("none");
}

struct LoadFailure {
    QString packageName;
    KesErrorPtr error;
};

} // namespace

KesExtensionsRegistry::KesExtensionsRegistry(std::shared_ptr<KesCoreDataManager> coreDataManager)
    : m_coreDataManager(std::move(coreDataManager))
{}

std::shared_ptr<platform::ObjectContext> KesExtensionsRegistry::managedObjectContext() const
{
    return m_coreDataManager ? m_coreDataManager->managedObjectContext() : nullptr;
}

KesActionProviderPtr KesExtensionsRegistry::providerWithIdentifier(const QString &identifier) const
{
    return m_installedExtensions.value(identifier);
}

QList<KesActionProviderPtr> KesExtensionsRegistry::allProviders() const
{
    QList<KesActionProviderPtr> providers;
    for (const KesExtensionPtr &extension : m_installedExtensions)
        providers.append(extension);
    return providers;
}

KesActionProviderPtr
KesExtensionsRegistry::providerAwaitingConfirmationWithIdentifier(const QString &identifier) const
{
    return m_awaitingConfirmation.value(identifier);
}

KesUnconfirmedExtensionProviderPtr KesExtensionsRegistry::standInFor(const std::shared_ptr<KesdPackage> &row,
                                                                     KesExtensionDescriptorPtr descriptor,
                                                                     KesExtensionPtr extension) const
{
    // The request is looked up at the press, so that a stand-in of an earlier menu asks the current one.
    const std::weak_ptr<const KesExtensionsRegistry> weakSelf = weak_from_this();
    return std::make_shared<KesUnconfirmedExtensionProvider>(
        row, std::move(descriptor), std::move(extension), [weakSelf](const QString &identifier) {
            const std::shared_ptr<const KesExtensionsRegistry> self = weakSelf.lock();
            if (self && self->m_confirmationRequest)
                self->m_confirmationRequest(identifier);
        });
}

void KesExtensionsRegistry::registerInstalledExtension(const KesExtensionPtr &extension)
{
    if (!extension || extension->identifier().isEmpty())
        return;
    m_installedExtensions.insert(extension->identifier(), extension);
}

KesExtensionPtr KesExtensionsRegistry::extensionFromPackageEntity(const std::shared_ptr<KesdPackage> &row,
                                                                  KesErrorPtr *error)
{
    if (!row) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Missing package entity")));
        return nullptr;
    }
    KesErrorPtr buildError;
    KesExtensionPtr extension = KesExtension::extensionWithPackageEntity(row, weak_from_this(), &buildError);
    if (!extension)
        KesSetErrorOut(error, KesMakeError(buildError, QStringLiteral("Could not create extension object")));
    return extension;
}

// Finding rows

std::shared_ptr<KesdPackage>
KesExtensionsRegistry::packageEntityWithIdentifier(const QString &identifier) const
{
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (identifier.isEmpty() || !context)
        return nullptr;
    platform::FetchRequest request = KesdPackage::fetchRequest();
    request.setPredicate(platform::StorePredicate::equal(QStringLiteral("identifier"), identifier));
    KesErrorPtr error;
    const auto rows = context->fetchObjects<KesdPackage>(request, &error);
    if (!rows) {
        XVLogError(QStringLiteral("Failed to fetch package for identifier %@: %@"), identifier,
                   describe(error));
        return nullptr;
    }
    return KesNewestRowByRecordIdentifier(*rows);
}

QMap<QString, std::shared_ptr<KesdPackage>> KesExtensionsRegistry::livePackagesByIdentifier() const
{
    QMap<QString, std::shared_ptr<KesdPackage>> live;
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (!context)
        return live;
    KesErrorPtr error;
    const auto rows = context->fetchObjects<KesdPackage>(KesdPackage::fetchRequest(), &error);
    if (!rows) {
        XVLogError(QStringLiteral("Failed to fetch packages: %@"), describe(error));
        return live;
    }
    for (const std::shared_ptr<KesdPackage> &row : *rows) {
        const QString identifier = row->identifier();
        if (identifier.isEmpty())
            continue;
        const std::shared_ptr<KesdPackage> current = live.value(identifier);
        live.insert(identifier, current ? KesNewestRowByRecordIdentifier(QList{current, row}) : row);
    }
    return live;
}

bool KesExtensionsRegistry::hasPersistedExtensions() const
{
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (!context)
        return false;
    platform::FetchRequest request = KesdPackage::fetchRequest();
    request.setFetchLimit(1);
    KesErrorPtr error;
    const std::optional<qint64> count = context->count(request, &error);
    if (!count) {
        XVLogError(QStringLiteral("Failed to count packages: %@"), describe(error));
        return false;
    }
    return *count > 0;
}

// Loading

void KesExtensionsRegistry::loadExtensionsMigratingIfNeeded()
{
    migrateLegacyExtensionsIfNeeded();
    loadInstalledExtensionsFromStore();
}

void KesExtensionsRegistry::awaitConfirmation(const QString &identifier,
                                              KesUnconfirmedExtensionProviderPtr standIn)
{
    // Another machine installed it: its code runs here only once the user said so here.
    if (!m_awaitingConfirmation.contains(identifier))
        XVLogInfo(QStringLiteral("Extension %@ arrived through sync and waits for confirmation"), identifier);
    m_installedExtensions.remove(identifier);
    m_awaitingConfirmation.insert(identifier, std::move(standIn));
}

bool KesExtensionsRegistry::admitExtension(const KesExtensionPtr &extension,
                                           const std::shared_ptr<KesdPackage> &row)
{
    const QString identifier = extension->identifier();
    if (KesExtensionConfirmations::needsConfirmation(*extension) &&
        !KesExtensionConfirmations::isConfirmed(identifier, row->digest())) {
        awaitConfirmation(identifier, standInFor(row, extension->descriptor(), extension));
        return false;
    }
    m_awaitingConfirmation.remove(identifier);
    registerInstalledExtension(extension);
    return true;
}

bool KesExtensionsRegistry::holdBackUnsignedWithoutParsing(const QString &identifier,
                                                           const std::shared_ptr<KesdPackage> &row)
{
    // The static part reads the Config files as text and checks the signature; only the full parse
    // evaluates the module, so this is as far as an unconfirmed unsigned package may go.
    const auto backing = std::make_shared<KesManagedExtensionBacking>(row, weak_from_this());
    const KesPackageListingPtr package = backing->package();
    if (!package)
        return false;
    KesErrorPtr error;
    KesExtensionDescriptorPtr descriptor = KesExtensionParser::staticDescriptorFromPackage(
        package, backing->packageName(), KesSignaturePolicyTolerant, &error);
    // The build fails the same way, in its static part, before any code.
    if (!descriptor)
        return false;
    const KesPackageSignatureResultPtr signature = descriptor->signatureResult();
    if (signature && signature->isVerified())
        return false;
    if (row->sigId() != 0) {
        // Installed as signed: run as signed or not at all, as the build would refuse it.
        reportLoadFailure(identifier, row,
                          KesMakeErrorWithCode(
                              nullptr, KesExtension::SignatureNoLongerValidErrorCode,
                              QStringLiteral("The extension \"%@\" was signed when it was installed, but "
                                             "its signature no longer verifies (stored %@, now %@). It was "
                                             "not loaded; install it again."),
                              descriptor->localizedName(), describe(row->sigData()), QStringLiteral("none")));
        return true;
    }
    awaitConfirmation(identifier, standInFor(row, std::move(descriptor), nullptr));
    return true;
}

void KesExtensionsRegistry::confirmExtension(const QString &identifier, const QString &digest)
{
    KesExtensionConfirmations::setConfirmed(identifier, digest);
    reloadInstalledExtensions();
}

void KesExtensionsRegistry::loadInstalledExtensionsFromStore()
{
    const QMap<QString, std::shared_ptr<KesdPackage>> live = livePackagesByIdentifier();
    // The first load that keeps the record: what is installed already was installed before the record
    // existed, and keeps running without a question; not what the mirror brought in (a machine that
    // joins a sync folder may import before its first load), as far as the history still tells.
    if (!KesExtensionConfirmations::hasRecord()) {
        QSet<QString> imported;
        if (const std::shared_ptr<platform::ObjectContext> context = managedObjectContext()) {
            const auto history = context->fetchHistory(std::nullopt, nullptr);
            for (const platform::HistoryTransaction &transaction :
                 history.value_or(QList<platform::HistoryTransaction>())) {
                if (transaction.author != platform::StoreMirror::importTransactionAuthor)
                    continue;
                for (const platform::HistoryChange &change : transaction.changes) {
                    if (change.type == platform::HistoryChangeType::Insert &&
                        change.objectID.entityName() == KesdPackage::entityName())
                        imported.insert(change.globalIdentifier);
                }
            }
        }
        QVariantMap record;
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            if (!imported.contains(it.value()->globalIdentifier()))
                record.insert(it.key(), it.value()->digest());
        }
        XVDefaults::defaults().setObject(record, KesExtensionConfirmations::kDefaultsKey);
    }
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        loadPackageRow(it.key(), it.value());
    KesStoredPackage::pruneOrphanedRuntimeFoldersWithContext(managedObjectContext());
}

void KesExtensionsRegistry::loadPackageRow(const QString &identifier, const std::shared_ptr<KesdPackage> &row)
{
    const bool confirmed = KesExtensionConfirmations::isConfirmed(identifier, row->digest());
    if (!confirmed) {
        const KesUnconfirmedExtensionProviderPtr waiting = m_awaitingConfirmation.value(identifier);
        if (waiting && waiting->contentDigest() == row->digest())
            return;
        if (holdBackUnsignedWithoutParsing(identifier, row))
            return;
    }
    KesErrorPtr error;
    const KesExtensionPtr extension = KesExtension::extensionWithPackageEntity(row, weak_from_this(), &error);
    if (!extension) {
        reportLoadFailure(identifier, row, error);
        // Confirmed and still not loadable: it fails as any broken package, and asks no more.
        if (confirmed)
            m_awaitingConfirmation.remove(identifier);
        return;
    }
    admitExtension(extension, row);
}

void KesExtensionsRegistry::reportLoadFailure(const QString &identifier,
                                              const std::shared_ptr<KesdPackage> &row,
                                              const KesErrorPtr &error)
{
    XVLogError(QStringLiteral("Extension load fail (silent): %@ %@"), identifier, describe(error));
    if (!error || error->code() != KesExtension::SignatureNoLongerValidErrorCode)
        return;
    // Files that changed after a signed install may be an attack: the user hears of it, once.
    const QString key = identifier + QLatin1Char('\n') + (row ? row->digest() : QString());
    if (m_toldRefusals.contains(key))
        return;
    m_toldRefusals.insert(key);
    if (const std::shared_ptr<KesExtensionsRegistryDelegate> delegate = m_delegate.lock())
        delegate->extensionsRegistryDidRefuseTamperedExtension(identifier, error);
}

void KesExtensionsRegistry::reloadInstalledExtensions()
{
    const QMap<QString, std::shared_ptr<KesdPackage>> live = livePackagesByIdentifier();
    for (auto it = m_installedExtensions.begin(); it != m_installedExtensions.end();) {
        if (live.contains(it.key()))
            ++it;
        else
            it = m_installedExtensions.erase(it);
    }
    for (auto it = m_awaitingConfirmation.begin(); it != m_awaitingConfirmation.end();) {
        if (live.contains(it.key()))
            ++it;
        else
            it = m_awaitingConfirmation.erase(it);
    }
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        const std::shared_ptr<KesdPackage> &row = it.value();
        const KesExtensionPtr registered = m_installedExtensions.value(it.key());
        // Two missing digests count as equal: QString compares null and empty alike.
        if (registered && registered->builtFromPackageDigest() == row->digest()) {
            registered->adoptCurrentPackageEntity(row);
            continue;
        }
        loadPackageRow(it.key(), row);
    }
    KesStoredPackage::pruneOrphanedRuntimeFoldersWithContext(managedObjectContext());
}

KesExtensionPtr
KesExtensionsRegistry::storeExtensionFromPackage(const KesPackageListingPtr &package,
                                                 const KesPackageInstallContextPtr &installContext,
                                                 KesErrorPtr *error)
{
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (!context) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("The store is not available.")));
        return nullptr;
    }
    bool inserted = false;
    const std::shared_ptr<KesdPackage> row = KesPackageLoader::upsertExtensionFromPackage(
        package, context, &inserted, installContext, KesSignaturePolicyStrict, error);
    if (!row) {
        context->rollback();
        return nullptr;
    }
    const KesExtensionPtr extension = extensionFromPackageEntity(row, error);
    if (!extension) {
        context->rollback();
        return nullptr;
    }
    KesErrorPtr saveError;
    if (!context->save(&saveError)) {
        XVLogError(QStringLiteral("Core Data main save failed: %@"), describe(saveError));
        context->rollback();
        KesSetErrorOut(error, KesMakeError(saveError, QStringLiteral("Failed to save installed extension.")));
        return nullptr;
    }
    // Installed on this machine, through the installer's own questions.
    KesExtensionConfirmations::setConfirmed(extension->identifier(), row->digest());
    m_awaitingConfirmation.remove(extension->identifier());
    registerInstalledExtension(extension);
    return extension;
}

// The one-time conversion of an older version's extensions folder

void KesExtensionsRegistry::migrateLegacyExtensionsIfNeeded()
{
    if (hasPersistedExtensions())
        return;
    const QList<QUrl> folders = KesMigrationSupport::legacyExtensionsList();
    if (folders.isEmpty())
        return;
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (!context)
        return;

    QList<LoadFailure> failures;
    for (const QUrl &folder : folders) {
        const QString folderName = QFileInfo(folder.toLocalFile()).fileName();
        KesErrorPtr error;
        const KesPackageLoadResultPtr loaded = KesPackage::loadFromFolderURL(folder, &error);
        if (!loaded) {
            failures.append(
                {folderName, KesMakeError(error, QStringLiteral("Failed to load package from URL: %@"),
                                          folder.toString())});
            continue;
        }
        const QUrl replacement = KesMigrationSupport::bundledReplacementURLForPackage(
            KesLegacyPackageReader(loaded->package()), loaded->packageName());
        if (!replacement.isEmpty()) {
            const QString replacementName = QFileInfo(replacement.toLocalFile()).fileName();
            const KesPackageLoadResultPtr zip = KesPackage::loadFromZipURL(replacement, &error);
            if (!zip) {
                failures.append(
                    {folderName, KesMakeError(error, QStringLiteral("Failed to load bundled replacement %@"),
                                              replacementName)});
                continue;
            }
            const KesExtensionPtr stored = storeExtensionFromPackage(
                zip->package(),
                KesPackageInstallContext::contextWithInstallMethod(
                    static_cast<qint32>(KesInstallMethod::Migrated), replacementName, zip->packageName()),
                &error);
            if (!stored) {
                failures.append(
                    {folderName,
                     KesMakeError(error, QStringLiteral("Failed to install bundled replacement %@"),
                                  replacementName)});
                continue;
            }
            // A replacement that installs under another identifier is a fault of the program's own
            // files; it is logged and reported with the other failures rather than ending the launch.
            if (stored->identifier() != QFileInfo(replacementName).completeBaseName()) {
                const KesErrorPtr mismatch = KesMakeError(
                    nullptr, QStringLiteral("Bundled replacement identifier mismatch: %@ installed from %@"),
                    stored->identifier(), replacementName);
                XVLogError(QStringLiteral("%@"), mismatch->localizedDescription());
                failures.append({folderName, mismatch});
            }
            continue;
        }
        bool inserted = false;
        const std::shared_ptr<KesdPackage> row = KesPackageLoader::upsertExtensionFromPackage(
            loaded->package(), context, &inserted,
            KesPackageInstallContext::contextWithInstallMethod(
                static_cast<qint32>(KesInstallMethod::Migrated), folderName, loaded->packageName()),
            KesSignaturePolicyTolerant, &error);
        if (!row) {
            context->rollback();
            failures.append(
                {folderName, KesMakeError(error, QStringLiteral("Error upserting package %@"), folderName)});
            continue;
        }
        const KesExtensionPtr extension = extensionFromPackageEntity(row, &error);
        if (!extension) {
            context->rollback();
            failures.append(
                {folderName,
                 KesMakeError(error, QStringLiteral("Error processing new package %@"), folderName)});
            continue;
        }
        if (!context->save(&error)) {
            XVLogError(QStringLiteral("Core Data main save failed during migration: %@"), describe(error));
            context->rollback();
            failures.append(
                {folderName, KesMakeError(error, QStringLiteral("Error saving package %@"), folderName)});
            continue;
        }
        registerInstalledExtension(extension);
    }
    if (failures.isEmpty())
        return;
    QStringList names;
    for (const LoadFailure &failure : failures) {
        XVLogError(QStringLiteral("Error loading package %@: %@"), failure.packageName,
                   KesErrorChainDescription(failure.error));
        names.append(failure.packageName);
    }
    if (const std::shared_ptr<KesExtensionsRegistryDelegate> delegate = m_delegate.lock())
        delegate->extensionsRegistryDidFailToLoadExtensions(names);
}

// Sweeping

std::optional<bool> KesExtensionsRegistry::hasLiveActionReferenceForIdentifier(
    const QString &identifier, const std::shared_ptr<platform::ObjectContext> &context)
{
    platform::FetchRequest request = KesdLayoutItem::fetchRequest();
    request.setPredicate(platform::StorePredicate::all(
        {platform::StorePredicate::equal(QStringLiteral("kind"), kActionKind),
         platform::StorePredicate::equal(QStringLiteral("providerIdentifier"), identifier),
         platform::StorePredicate::isNil(QStringLiteral("trashedAt"))}));
    request.setFetchLimit(1);
    KesErrorPtr error;
    const std::optional<qint64> count = context->count(request, &error);
    if (!count) {
        XVLogError(QStringLiteral("Failed to count actions of %@: %@"), identifier, describe(error));
        return std::nullopt;
    }
    return *count > 0;
}

QDateTime KesExtensionsRegistry::unusedSettleBaselineForIdentifier(
    const QString &identifier, const std::shared_ptr<KesdPackage> &newest,
    const std::shared_ptr<platform::ObjectContext> &context)
{
    platform::FetchRequest request = KesdLayoutItem::fetchRequest();
    request.setPredicate(platform::StorePredicate::all(
        {platform::StorePredicate::equal(QStringLiteral("kind"), kActionKind),
         platform::StorePredicate::equal(QStringLiteral("providerIdentifier"), identifier),
         platform::StorePredicate::isNotNil(QStringLiteral("trashedAt"))}));
    request.setSortDescriptors({{QStringLiteral("trashedAt"), false}});
    request.setFetchLimit(1);
    const auto trashed = context->fetchObjects<KesdLayoutItem>(request, nullptr);
    if (trashed && !trashed->isEmpty() && trashed->first()->trashedAt().isValid())
        return trashed->first()->trashedAt();
    if (newest) {
        if (const std::optional<QDateTime> date = XVULIDDate(newest->recordIdentifier()))
            return *date;
    }
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

void KesExtensionsRegistry::sweepSupersededPackagesBefore(const QDateTime &cutoff)
{
    const std::shared_ptr<platform::ObjectContext> context = managedObjectContext();
    if (!context)
        return;
    KesErrorPtr error;
    const auto fetched = context->fetchObjects<KesdPackage>(KesdPackage::fetchRequest(), &error);
    if (!fetched) {
        XVLogError(QStringLiteral("Failed to fetch packages for sweep: %@"), describe(error));
        return;
    }
    using Row = std::shared_ptr<KesdPackage>;
    const QList<Row> superseded = KesSupersededRowsBefore<Row>(
        *fetched, [](const Row &row) { return row->identifier(); },
        [](const Row &row) { return row->recordIdentifier(); }, cutoff);
    QList<Row> doomed = superseded;

    QMap<QString, QList<Row>> remaining;
    for (const Row &row : *fetched) {
        if (!row->identifier().isEmpty() && !superseded.contains(row))
            remaining[row->identifier()].append(row);
    }
    for (auto it = remaining.cbegin(); it != remaining.cend(); ++it) {
        const Row newest = KesNewestRowByRecordIdentifier(it.value());
        if (!newest)
            continue;
        // A failed count is not the absence of a reference: the rows stay for a later sweep.
        const std::optional<bool> referenced = hasLiveActionReferenceForIdentifier(it.key(), context);
        if (!referenced || *referenced)
            continue;
        if (unusedSettleBaselineForIdentifier(it.key(), newest, context) < cutoff)
            doomed.append(it.value());
    }
    if (doomed.isEmpty())
        return;
    for (const Row &row : doomed)
        KesPackageLoader::deletePackageRow(row, context);
    if (!context->save(&error)) {
        context->rollback();
        XVLogError(QStringLiteral("Failed to save package sweep: %@"), describe(error));
        return;
    }
    KesStoredPackage::pruneOrphanedRuntimeFoldersWithContext(context);
}
