#include "Kes/shell/core/KesCoreDataManager.h"

#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesStoreException.h"
#include "Kes/shell/core/KesStoreModel.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreMirrorService.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVLog.h"

#include <QDateTime>
#include <QDir>

KesCoreDataManager::KesCoreDataManager(const QString &modelName) : m_modelName(modelName) {}

KesCoreDataManager::~KesCoreDataManager() = default;

std::shared_ptr<const platform::StoreModel> KesCoreDataManager::findModel(KesErrorPtr *error) const
{
    std::shared_ptr<const platform::StoreModel> model = KesStoreModel::modelNamed(m_modelName);
    if (!model) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr,
                                    QStringLiteral("Unable to find data model named %@.momd in main bundle."),
                                    m_modelName));
        return nullptr;
    }
    KesErrorPtr invalid;
    if (!model->validate(&invalid)) {
        KesSetErrorOut(error, KesMakeError(invalid, QStringLiteral("Unable to load data model at URL %@."),
                                           QStringLiteral("kestrix-model:") + m_modelName));
        return nullptr;
    }
    return model;
}

std::shared_ptr<const platform::StoreModel> KesCoreDataManager::loadManagedObjectModel() const
{
    KesErrorPtr error;
    std::shared_ptr<const platform::StoreModel> model = findModel(&error);
    if (!model)
        throw KesStoreException(error);
    return model;
}

QUrl KesCoreDataManager::persistentStoreURL() const
{
    const QUrl folder = HVFolders::appSupportSubDirWithPathComponents({QStringLiteral("Data")}, true);
    if (folder.isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(m_modelName + QStringLiteral(".sqlite")));
}

bool KesCoreDataManager::loadContainer(KesErrorPtr *error)
{
    if (m_container)
        return true;
    std::shared_ptr<const platform::StoreModel> model = findModel(error);
    if (!model)
        return false;
    auto container = std::make_shared<platform::PersistentContainer>(m_modelName, model);

    platform::StoreDescription description;
    if (m_inMemory) {
        description = platform::StoreDescription::memory();
    } else {
        const QUrl url = persistentStoreURL();
        if (url.isEmpty()) {
            KesSetErrorOut(error,
                           KesMakeError(nullptr, QStringLiteral("Unable to locate app support directory for "
                                                                "persistent store.")));
            return false;
        }
        description = platform::StoreDescription::file(url.toLocalFile());
        description.automaticMigration = true;
        description.historyTracking = true;
        description.remoteChangeNotifications = true;
        if (m_iCloudSyncEnabled && !m_cloudKitContainerIdentifier.isEmpty())
            description.mirrorOptions = platform::StoreMirrorOptions{m_cloudKitContainerIdentifier};
    }
    container->setPersistentStoreDescription(description);

    if (m_destroyStore && !m_inMemory) {
        // Cleared first, so that a reload after this load never destroys the store again.
        m_destroyStore = false;
        KesErrorPtr destroyError;
        if (!platform::PersistentContainer::destroyPersistentStore(description.url, &destroyError)) {
            KesSetErrorOut(error,
                           KesMakeError(destroyError,
                                        QStringLiteral("Unable to destroy persistent store at %@ (%@)."),
                                        description.url, destroyError->localizedDescription()));
            return false;
        }
    }

    KesErrorPtr loadError;
    if (!container->loadPersistentStores(&loadError)) {
        KesSetErrorOut(
            error, KesMakeError(loadError, QStringLiteral("Unable to load persistent store at %@ (%@)."),
                                description.url, loadError ? loadError->localizedDescription() : QString()));
        return false;
    }

    const std::shared_ptr<platform::ObjectContext> &context = container->viewContext();
    context->setAutomaticallyMergesChangesFromParent(true);
    context->setTransactionAuthor(kTransactionAuthor);
    context->setName(QStringLiteral("viewContext"));
    m_container = std::move(container);
    return true;
}

std::shared_ptr<platform::PersistentContainer> KesCoreDataManager::container()
{
    KesErrorPtr error;
    if (!loadContainer(&error))
        throw KesStoreException(error);
    return m_container;
}

std::shared_ptr<platform::ObjectContext> KesCoreDataManager::managedObjectContext()
{
    return container()->viewContext();
}

bool KesCoreDataManager::reload(KesErrorPtr *error)
{
    if (!m_container)
        return true;
    const std::shared_ptr<platform::ObjectContext> &context = m_container->viewContext();
    if (context && context->hasChanges()) {
        KesErrorPtr saveError;
        if (!context->save(&saveError)) {
            // Closing now would throw the user's edits away: keep the store open with them instead.
            XVLogError(
                QStringLiteral("Failed to save unsaved changes before reloading the store; the store stays "
                               "open with them: %@"),
                saveError);
            KesSetErrorOut(error, saveError);
            return false;
        }
    }
    m_container->removePersistentStores();
    m_container.reset();
    return true;
}

bool KesCoreDataManager::hasRecordedLegacyMigration()
{
    const std::shared_ptr<platform::PersistentStore> &store = container()->persistentStore();
    return store && store->metadata().contains(kLegacyMigrationDateKey);
}

void KesCoreDataManager::recordLegacyMigration()
{
    const std::shared_ptr<platform::PersistentStore> &store = container()->persistentStore();
    if (!store) {
        XVLogError(QStringLiteral("Cannot record legacy migration: no persistent store loaded."));
        return;
    }
    QVariantMap metadata = store->metadata();
    if (metadata.contains(kLegacyMigrationDateKey))
        return;
    metadata.insert(kLegacyMigrationDateKey, QDateTime::currentDateTimeUtc());
    KesErrorPtr error;
    if (!store->setMetadata(metadata, &error))
        XVLogError(QStringLiteral("Failed to persist legacy migration marker: %@"), error);
}

void KesCoreDataManager::resetCloudStoreForContainerIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return;
    const std::shared_ptr<platform::StoreMirrorService> service = platform::StoreMirrorService::installed();
    if (!service) {
        XVLogError(QStringLiteral("Failed to reset CloudKit store (delete zone %@): %@"), kMirrorZoneName,
                   KesMakeError(nullptr, QStringLiteral("Store mirroring is not available on this system.")));
        return;
    }
    service->deleteZone(identifier, kMirrorZoneName, [](KesErrorPtr error) {
        if (error)
            XVLogError(QStringLiteral("Failed to reset CloudKit store (delete zone %@): %@"), kMirrorZoneName,
                       error);
    });
}
