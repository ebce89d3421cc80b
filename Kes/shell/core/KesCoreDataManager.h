#pragma once

// The owner of the program's persistent store: it opens "<Application Support>/Kestrix/Data/
// Kestrix.sqlite" (or a store in memory) with the program's model, history and remote-change notices on,
// mirrored when sync is switched on and a container is named, and hands out the main context
// every subsystem works in. It closes and reopens the store after the user switches sync, and keeps the
// one-time marker that the conversion of older versions' data was done. Main thread only.
//
//   auto manager = std::make_shared<KesCoreDataManager>(QStringLiteral("Kestrix"));
//   manager->setCloudKitContainerIdentifier(QStringLiteral("iCloud.com.harrowind.kestrix"));
//   manager->setICloudSyncEnabled(syncSetting);
//   auto context = manager->managedObjectContext(); // opens the store; throws KesStoreException

#include "Platform/foundation/KesError.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/PersistentContainer.h"
#include "Platform/store/StoreModel.h"

#include <QString>
#include <QUrl>

#include <memory>

class KesCoreDataManager {
public:
    /// The metadata key of the legacy-conversion marker (a date).
    static inline const QString kLegacyMigrationDateKey = QStringLiteral("KesLegacyMigrationDate");
    /// The transaction author of the main context: the history tells the program's own saves by it.
    static inline const QString kTransactionAuthor = QStringLiteral("KestrixApp");
    /// The zone of the container in which the store is mirrored.
    static inline const QString kMirrorZoneName = QStringLiteral("com.apple.coredata.cloudkit.zone");

    /// Keeps a copy of the name; opens nothing.
    explicit KesCoreDataManager(const QString &modelName);
    ~KesCoreDataManager();
    KesCoreDataManager(const KesCoreDataManager &) = delete;
    KesCoreDataManager &operator=(const KesCoreDataManager &) = delete;

    const QString &modelName() const { return m_modelName; }
    const QString &cloudKitContainerIdentifier() const { return m_cloudKitContainerIdentifier; }
    void setCloudKitContainerIdentifier(const QString &identifier)
    {
        m_cloudKitContainerIdentifier = identifier;
    }
    bool iCloudSyncEnabled() const { return m_iCloudSyncEnabled; }
    void setICloudSyncEnabled(bool enabled) { m_iCloudSyncEnabled = enabled; }
    bool inMemory() const { return m_inMemory; }
    void setInMemory(bool inMemory) { m_inMemory = inMemory; }
    /// Delete the store file once, before the next load (in-memory stores ignore it).
    bool destroyStore() const { return m_destroyStore; }
    void setDestroyStore(bool destroy) { m_destroyStore = destroy; }

    /// The loaded container; builds and loads it on first use. Throws KesStoreException when the model
    /// or the store cannot be loaded (the messages of loadContainer()).
    std::shared_ptr<platform::PersistentContainer> container();
    /// Replaces the container (null: the next use builds one).
    void setContainer(std::shared_ptr<platform::PersistentContainer> container)
    {
        m_container = std::move(container);
    }
    /// The container if one is loaded, without building one.
    const std::shared_ptr<platform::PersistentContainer> &loadedContainer() const { return m_container; }
    /// Builds and loads the container unless there is one; false with the error instead of throwing, for
    /// callers outside the start-up guard (after a reload, for instance).
    bool loadContainer(KesErrorPtr *error);
    /// The container's main-queue context (opening the store like container()).
    std::shared_ptr<platform::ObjectContext> managedObjectContext();

    /// "<Application Support>/Kestrix/Data/<modelName>.sqlite"; creates the Data folder. Empty when the
    /// Application Support folder cannot be determined.
    QUrl persistentStoreURL() const;
    /// The model named modelName(). Throws KesStoreException when the program has none.
    std::shared_ptr<const platform::StoreModel> loadManagedObjectModel() const;

    /// Closes the store so that the next use opens it again with the current settings. Unsaved changes
    /// of the main context are saved first; when that save fails the failure is logged, the store stays
    /// open with the changes kept, and the answer is false.
    bool reload(KesErrorPtr *error = nullptr);

    /// Whether the store's metadata holds the legacy-conversion marker (opens the store like container()).
    bool hasRecordedLegacyMigration();
    /// Records the marker (the current date) unless it is there; written at once.
    void recordLegacyMigration();

    /// Deletes the program's mirrored data in that container (nothing for an empty identifier); the
    /// local store is not touched. Completes later; a failure is logged.
    static void resetCloudStoreForContainerIdentifier(const QString &identifier);

private:
    std::shared_ptr<const platform::StoreModel> findModel(KesErrorPtr *error) const;

    QString m_modelName;
    QString m_cloudKitContainerIdentifier;
    bool m_iCloudSyncEnabled = false;
    bool m_inMemory = false;
    bool m_destroyStore = false;
    std::shared_ptr<platform::PersistentContainer> m_container;
};
