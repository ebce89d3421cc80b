/*
 * Drives KesCoreDataManager through opening, reloading, destroying, mirroring and marking its
 * store, on real SQLite files as well as in-memory stores. Managers from makeManager resolve to
 * one storePath, so a second manager in a test reads what the first one saved. The manager opens
 * its store lazily: options such as in-memory, destroy or sync are set first, and the first call
 * for the container or context then acts on them. Reload is the counterpart that saves, closes and
 * forgets the container. Failures are checked through three channels: thrown KesStoreException,
 * the error out-parameter and the lines gathered in m_log.
 */
#include "KesStoreTestSupport.h"

#include "Kes/shell/core/KesStoreException.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/fake/RecordingStoreMirrorService.h"
#include "Platform/store/linux/SqlitePersistentStore.h"

#include <QFile>
#include <QFileInfo>

using platform::FetchRequest;

namespace {

class KesCoreDataManagerTest : public KesStoreTest {
protected:
    static std::shared_ptr<KesdLayoutItem> addItem(const std::shared_ptr<platform::ObjectContext> &context,
                                                   const QString &identifier)
    {
        // The item is only pending in the context; nothing reaches the store until a save, which
        // several tests rely on to create unsaved changes.
        auto item = context->insert<KesdLayoutItem>();
        item->setIdentifier(identifier);
        return item;
    }
    static QStringList identifiers(const std::shared_ptr<platform::ObjectContext> &context)
    {
        QStringList result;
        FetchRequest request = KesdLayoutItem::fetchRequest();
        // Sorting makes the result comparable with a literal list, since a fetch without sort
        // descriptors promises no order.
        request.setSortDescriptors({{QStringLiteral("identifier"), true}});
        // A failed fetch is turned into an empty list, so it gives the same result as a store
        // without items.
        for (const auto &item : context->fetchObjects<KesdLayoutItem>(request).value_or(
                 QList<std::shared_ptr<KesdLayoutItem>>()))
            result.append(item->identifier());
        return result;
    }
    // Runs the call and returns the reason of the KesStoreException it throws. Without an
    // exception it returns a placeholder text, so a comparison with the expected message fails and
    // shows what happened. Other exception types pass through to the test.
    template <typename Call> static QString thrownReason(Call call)
    {
        try {
            call();
        } catch (const KesStoreException &exception) {
            return exception.reason();
        }
        return QStringLiteral("(nothing thrown)");
    }
};

TEST_F(KesCoreDataManagerTest, OpensTheStoreInTheDataFolderOnFirstUse)
{
    auto manager = makeManager();
    // loadedContainer only reports what is open and does not open anything itself, so the file
    // must still be absent on the next line.
    EXPECT_FALSE(manager->loadedContainer());
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    EXPECT_EQ(manager->persistentStoreURL(), QUrl::fromLocalFile(storePath()));

    const auto context = manager->managedObjectContext();
    ASSERT_TRUE(context);
    // Later calls hand out the same context; unsaved changes made through one call are visible
    // through the next.
    EXPECT_EQ(manager->managedObjectContext(), context);
    EXPECT_TRUE(QFileInfo::exists(storePath()));
    EXPECT_EQ(context->transactionAuthor(), QStringLiteral("KestrixApp"));
    EXPECT_TRUE(context->automaticallyMergesChangesFromParent());
    const platform::StoreDescription &description = manager->container()->persistentStore()->description();
    EXPECT_TRUE(description.historyTracking);
    EXPECT_TRUE(description.remoteChangeNotifications);
    EXPECT_FALSE(description.mirrorOptions);

    addItem(context, QStringLiteral("a"));
    ASSERT_TRUE(context->save());
    const auto history = context->fetchHistory(std::nullopt);
    // The single save gives a single history transaction. The ASSERT also covers a failed history
    // fetch, which would make constFirst below invalid.
    ASSERT_TRUE(history && history->size() == 1);
    EXPECT_EQ(history->constFirst().author, QStringLiteral("KestrixApp"));
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join('\n').toStdString();
}

TEST_F(KesCoreDataManagerTest, ReloadSavesClosesAndTheNextUseOpensANewContainer)
{
    auto manager = makeManager();
    const auto first = manager->managedObjectContext();
    addItem(first, QStringLiteral("unsaved before reload"));
    // The test never saves the item itself, so finding it again after the reload proves that
    // reload did.
    ASSERT_TRUE(manager->reload());
    EXPECT_FALSE(manager->loadedContainer());
    KesErrorPtr error;
    // The old context object is still alive here, but its store is closed, so a fetch fails with
    // NotOpen instead of returning stale rows.
    EXPECT_FALSE(first->fetch(KesdLayoutItem::fetchRequest(), &error));
    EXPECT_EQ(error->code(), static_cast<qint64>(platform::StoreErrorCode::NotOpen));

    const auto second = manager->managedObjectContext();
    // Because first is still held, its address cannot be reused, and the inequality really means a
    // new context.
    EXPECT_NE(second, first);
    EXPECT_EQ(identifiers(second), QStringList{QStringLiteral("unsaved before reload")});
    EXPECT_TRUE(makeManager()->reload()); // nothing open: nothing to do
}

TEST_F(KesCoreDataManagerTest, ReloadKeepsTheStoreAndTheChangesWhenTheirSaveFails)
{
    auto manager = makeManager();
    const auto context = manager->managedObjectContext();
    const auto container = manager->container();
    addItem(context, QStringLiteral("precious"));
    // Closing the store behind the manager's back leaves the container loaded with a pending item
    // that cannot be written.
    container->persistentStore()->close(); // every save now fails
    KesErrorPtr error;
    EXPECT_FALSE(manager->reload(&error));
    ASSERT_TRUE(error);
    // The pending item exists only in this context. If reload dropped the container after the
    // failed save, the item would be lost, so both the container and the unsaved change must
    // survive.
    EXPECT_EQ(manager->loadedContainer(), container);
    EXPECT_TRUE(context->hasChanges());
    ASSERT_EQ(m_log.lines().size(), 1);
    EXPECT_TRUE(m_log.lines().constFirst().startsWith(QStringLiteral(
        "[ERROR] KesCoreDataManager: Failed to save unsaved changes before reloading the store; "
        "the store stays open with them: ")));
}

TEST_F(KesCoreDataManagerTest, InMemoryWritesNothingAndLeavesDestroyStoreAlone)
{
    auto manager = makeManager();
    // Both options are set before the first use of the context, because that call opens the store
    // and reads them.
    manager->setInMemory(true);
    manager->setDestroyStore(true);
    const auto context = manager->managedObjectContext();
    addItem(context, QStringLiteral("in memory"));
    ASSERT_TRUE(context->save());
    EXPECT_TRUE(manager->container()->persistentStore()->description().inMemory);
    // The request to destroy stays pending: an in-memory load neither carries it out nor clears
    // it, unlike a load from a file.
    EXPECT_TRUE(manager->destroyStore());
    // Even the folder is not created, so an in-memory run leaves no trace in the data home.
    EXPECT_FALSE(QFileInfo::exists(dataHome() + QStringLiteral("/Kestrix")));
    EXPECT_FALSE(manager->hasRecordedLegacyMigration());
    ASSERT_TRUE(manager->reload());
    EXPECT_TRUE(identifiers(manager->managedObjectContext()).isEmpty()); // a new, empty memory store
}

TEST_F(KesCoreDataManagerTest, DestroyStoreStartsFromAnEmptyStoreOnce)
{
    {
        auto manager = makeManager();
        addItem(manager->managedObjectContext(), QStringLiteral("old"));
        manager->recordLegacyMigration();
        // Reload serves as save and close here, so the item and the marker are on disk and the
        // file is no longer open when the next manager destroys it.
        ASSERT_TRUE(manager->reload());
    }
    auto manager = makeManager();
    manager->setDestroyStore(true);
    const auto context = manager->managedObjectContext();
    // A load that destroyed the store resets the flag. Otherwise the load after the reload below
    // would wipe "new" as well.
    EXPECT_FALSE(manager->destroyStore());
    EXPECT_TRUE(identifiers(context).isEmpty());
    EXPECT_FALSE(manager->hasRecordedLegacyMigration()); // the marker went with the file
    addItem(context, QStringLiteral("new"));
    ASSERT_TRUE(manager->reload());
    EXPECT_EQ(identifiers(manager->managedObjectContext()), QStringList{QStringLiteral("new")});
}

TEST_F(KesCoreDataManagerTest, MirrorsOnlyWithSyncOnAndAContainerNamed)
{
    // Installed before any store opens, so that each mirror the managers start is recorded rather
    // than run against a cloud service.
    platform::ScopedRecordingStoreMirrorService mirrors;
    // Mirroring needs both conditions: the first case lacks sync, the second lacks a container
    // identifier, and only the third has both.
    const struct {
        bool sync;
        const char *identifier;
        bool mirrored;
    } cases[] = {{false, "iCloud.com.harrowind.kestrix", false},
                 {true, "", false},
                 {true, "iCloud.com.harrowind.kestrix", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        // The recorded mirrors add up over the loop, so each case compares with the count before
        // it: the first two must leave it unchanged and the third must raise it by one.
        const int before = static_cast<int>(mirrors.service().mirrors().size());
        auto manager = makeManager();
        manager->setICloudSyncEnabled(c.sync);
        manager->setCloudKitContainerIdentifier(QString::fromLatin1(c.identifier));
        EXPECT_EQ(manager->container()->isMirrored(), c.mirrored);
        // This is a copy of the list, so its last element still refers to this case's mirror after
        // the reload and can be asked whether it stopped.
        const auto made = mirrors.service().mirrors();
        ASSERT_EQ(made.size(), before + (c.mirrored ? 1 : 0));
        if (c.mirrored) {
            EXPECT_EQ(made.constLast()->options().containerIdentifier, QString::fromLatin1(c.identifier));
            EXPECT_EQ(made.constLast()->storeURL(), QUrl::fromLocalFile(storePath()));
            EXPECT_TRUE(made.constLast()->isRunning());
        }
        ASSERT_TRUE(manager->reload());
        if (c.mirrored) {
            EXPECT_FALSE(made.constLast()->isRunning());
        }
    }
    // Switching sync on takes effect at the next load after a reload.
    auto manager = makeManager();
    manager->setCloudKitContainerIdentifier(QStringLiteral("iCloud.com.harrowind.kestrix"));
    EXPECT_FALSE(manager->container()->isMirrored());
    manager->setICloudSyncEnabled(true);
    // The setter leaves the loaded container as it is; only the reload that follows makes the new
    // value count.
    EXPECT_FALSE(manager->container()->isMirrored());
    ASSERT_TRUE(manager->reload());
    EXPECT_TRUE(manager->container()->isMirrored());
}

TEST_F(KesCoreDataManagerTest, StoresThatCannotOpenThrowWithTheirMessages)
{
    auto unknown = makeManager(QStringLiteral("Nope"));
    // All three entry points report the missing model with the same text: container and
    // loadManagedObjectModel throw it, loadContainer returns false and fills the error.
    EXPECT_EQ(thrownReason([&] { unknown->container(); }),
              QStringLiteral("Unable to find data model named Nope.momd in main bundle."));
    EXPECT_EQ(thrownReason([&] { unknown->loadManagedObjectModel(); }),
              QStringLiteral("Unable to find data model named Nope.momd in main bundle."));
    KesErrorPtr error;
    EXPECT_FALSE(unknown->loadContainer(&error));
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Unable to find data model named Nope.momd in main bundle."));

    // A file of a newer schema: refused, with the store's reason inside the message.
    QDir().mkpath(QFileInfo(storePath()).path());
    // Writes a file marked as schema version 2 while the manager's own model is version 1. The
    // store is opened directly here, without a manager, which is why its folder had to be created
    // first.
    ASSERT_TRUE(platform::SqlitePersistentStore::open(
        platform::StoreDescription::file(storePath()),
        std::make_shared<const platform::StoreModel>(QStringLiteral("Kestrix"), 2,
                                                     QList<platform::EntityDescription>()),
        &error));
    auto newer = makeManager();
    // The message nests two texts: the manager's sentence with the file URL outside, the store's
    // own reason in parentheses.
    EXPECT_EQ(thrownReason([&] { newer->managedObjectContext(); }),
              QStringLiteral(
                  "Unable to load persistent store at %1 (The store was written by a newer version of the "
                  "program (schema version 2; this version reads versions up to 1). It was left as it is.).")
                  .arg(QUrl::fromLocalFile(storePath()).toString()));
    EXPECT_FALSE(newer->loadContainer(&error));
    // The thrown exception is checked by its text, whereas loadContainer keeps the store's error
    // as the underlying one, so a caller can tell the case by its code.
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code(), static_cast<qint64>(platform::StoreErrorCode::NewerSchema));

    // A store that cannot be destroyed when asked (its log is a folder with something in it).
    QFile::remove(storePath());
    // SQLite keeps its write-ahead log beside the database under the same name plus "-wal". A
    // folder with content at that path cannot be removed as a file, so the destruction fails.
    QDir().mkpath(storePath() + QStringLiteral("-wal/inside"));
    auto stuck = makeManager();
    stuck->setDestroyStore(true);
    const QString reason = thrownReason([&] { stuck->container(); });
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to destroy persistent store at %1 (Cannot remove ")
                                      .arg(QUrl::fromLocalFile(storePath()).toString())))
        << reason.toStdString();
    // The flag is cleared even though the destruction failed, so the request does not stay pending
    // for a later load.
    EXPECT_FALSE(stuck->destroyStore());
}

TEST_F(KesCoreDataManagerTest, WithoutAnApplicationSupportFolderThereIsNoStore)
{
    // The bundle must be replaced before HVAppInfo is reset and the manager is made, so that the
    // manager finds no application data to derive a folder from.
    platform::ScopedMainBundle noProvider(std::make_shared<platform::FakeBundle>());
    HVAppInfo::resetForTesting();
    auto manager = makeManager();
    // Asking for the URL gives an empty one without throwing; only the attempt to open the store
    // throws.
    EXPECT_TRUE(manager->persistentStoreURL().isEmpty());
    // Written out instead of using thrownReason because what() is checked too, and it must carry
    // the same text as reason().
    try {
        manager->container();
        // Without this, a call that did not throw would skip the catch block and the test would
        // pass.
        ADD_FAILURE() << "nothing thrown";
    } catch (const KesStoreException &exception) {
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Unable to locate app support directory for persistent store."));
        EXPECT_STREQ(exception.what(), "Unable to locate app support directory for persistent store.");
    }
}

TEST_F(KesCoreDataManagerTest, LegacyMigrationMarkerIsRecordedOnceAndAtOnce)
{
    auto manager = makeManager();
    EXPECT_FALSE(manager->hasRecordedLegacyMigration());
    const auto context = manager->managedObjectContext();
    addItem(context, QStringLiteral("unsaved edit"));
    // One second of slack, so that a date stored in whole seconds, and thus rounded down, still
    // compares as not earlier.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    manager->recordLegacyMigration();
    EXPECT_TRUE(manager->hasRecordedLegacyMigration());
    EXPECT_TRUE(context->hasChanges()); // recording saved nothing of the user's
    const QVariant first = manager->container()->persistentStore()->metadata().value(
        KesCoreDataManager::kLegacyMigrationDateKey);
    ASSERT_EQ(first.typeId(), QMetaType::QDateTime);
    EXPECT_GE(first.toDateTime(), before);
    // A second recording must keep the first date, which the comparison with the saved value
    // shows.
    manager->recordLegacyMigration();
    EXPECT_EQ(manager->container()->persistentStore()->metadata().value(
                  KesCoreDataManager::kLegacyMigrationDateKey),
              first);
    // Drops the unsaved edit. Otherwise the reload below would save it and the last check for an
    // empty store would fail.
    context->rollback();

    // Making this manager opens nothing yet; it first reads the file in the check after the other
    // manager has closed it. The marker is there although the context was never saved.
    auto later = makeManager();
    manager->reload();
    EXPECT_TRUE(later->hasRecordedLegacyMigration());
    EXPECT_EQ(
        later->container()->persistentStore()->metadata().value(KesCoreDataManager::kLegacyMigrationDateKey),
        first);
    EXPECT_TRUE(identifiers(later->managedObjectContext()).isEmpty());
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join('\n').toStdString();
}

TEST_F(KesCoreDataManagerTest, MarkerFailuresAreLoggedOnly)
{
    auto manager = makeManager();
    // A container made by hand has a model but no loaded store, which is the first of the two
    // failure paths.
    manager->setContainer(std::make_shared<platform::PersistentContainer>(QStringLiteral("Kestrix"),
                                                                          manager->loadManagedObjectModel()));
    EXPECT_FALSE(manager->hasRecordedLegacyMigration());
    manager->recordLegacyMigration();
    // Exactly one line: the query above answered false without logging, and only the attempt to
    // record complains.
    ASSERT_EQ(m_log.lines().size(), 1);
    EXPECT_EQ(m_log.lines().constFirst(),
              QStringLiteral(
                  "[ERROR] KesCoreDataManager: Cannot record legacy migration: no persistent store loaded."));

    // Clearing the container makes the next call open a real store. It is closed at once, so
    // recording now finds a store but fails to write to it.
    manager->setContainer(nullptr);
    manager->container()->persistentStore()->close();
    manager->recordLegacyMigration();
    ASSERT_EQ(m_log.lines().size(), 2);
    EXPECT_TRUE(m_log.lines()[1].startsWith(
        QStringLiteral("[ERROR] KesCoreDataManager: Failed to persist legacy migration marker: ")));
}

TEST_F(KesCoreDataManagerTest, ResettingTheMirroredDataDeletesItsZoneAndLogsFailures)
{
    const QString zoneFailure = QStringLiteral("[ERROR] KesCoreDataManager: Failed to reset CloudKit store "
                                               "(delete zone com.apple.coredata.cloudkit.zone): ");
    // No mirror service is installed yet, so the deletion fails at once and is logged before the
    // call returns.
    KesCoreDataManager::resetCloudStoreForContainerIdentifier(QStringLiteral("iCloud.com.harrowind.kestrix"));
    ASSERT_EQ(m_log.lines().size(), 1);
    EXPECT_TRUE(m_log.lines()[0].startsWith(zoneFailure));
    EXPECT_TRUE(
        m_log.lines()[0].contains(QStringLiteral("Store mirroring is not available on this system.")));

    platform::ScopedRecordingStoreMirrorService mirrors;
    // Without an identifier nothing is requested, and the unchanged log size checked further down
    // shows that nothing is logged either.
    KesCoreDataManager::resetCloudStoreForContainerIdentifier(QString());
    EXPECT_TRUE(mirrors.service().zoneDeletions().isEmpty());

    KesCoreDataManager::resetCloudStoreForContainerIdentifier(QStringLiteral("iCloud.com.harrowind.kestrix"));
    ASSERT_EQ(mirrors.service().zoneDeletions().size(), 1);
    EXPECT_EQ(mirrors.service().zoneDeletions()[0].containerIdentifier,
              QStringLiteral("iCloud.com.harrowind.kestrix"));
    EXPECT_EQ(mirrors.service().zoneDeletions()[0].zoneName,
              QStringLiteral("com.apple.coredata.cloudkit.zone"));
    // Completes the waiting deletions with the given error and returns how many there were. A null
    // error means success, which adds no log line.
    EXPECT_EQ(mirrors.service().finishZoneDeletions(nullptr), 1);
    EXPECT_EQ(m_log.lines().size(), 1);

    KesCoreDataManager::resetCloudStoreForContainerIdentifier(QStringLiteral("iCloud.com.harrowind.kestrix"));
    const KesErrorPtr failure =
        platform::makeStoreError(platform::StoreErrorCode::Sqlite, QStringLiteral("zone busy"));
    // Again one, since the earlier deletion was already finished. This time the error passed in
    // ends up behind the shared prefix in the log.
    EXPECT_EQ(mirrors.service().finishZoneDeletions(failure), 1);
    ASSERT_EQ(m_log.lines().size(), 2);
    EXPECT_EQ(m_log.lines()[1], zoneFailure + failure->description());
}

} // namespace
