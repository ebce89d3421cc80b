/*
 * Exercises the SQLite store through its own interface and, where the file itself matters, through
 * a plain SQLite connection or a hash of its bytes. The fixture gives a test one path that does
 * not exist yet; the first open creates the file and later opens reach the same one. Rows go in
 * through an ObjectContext and come back through a fresh context, the change history or raw SQL.
 * Two stores open on one path stand for two separate connections, which is how the notification
 * and merging tests produce a commit from elsewhere. Tests of refused files check the error code
 * and that the bytes did not change.
 */
#include "StoreTestModel.h"

#include "Platform/notification/NotificationCenter.h"
#include "Platform/store/PersistentContainer.h"
#include "Platform/store/StoreError.h"
#include "Platform/store/StoreMigrationExecutor.h"
#include "Platform/store/fake/RecordingStoreMirrorService.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <mutex>

using platform::FetchRequest;
using platform::HistoryChangeType;
using platform::HistoryToken;
using platform::ManagedObjectPtr;
using platform::ObjectContext;
using platform::PersistentStore;
using platform::SqlitePersistentStore;
using platform::StoreErrorCode;

namespace {

// Reads one text value with a plain SQLite connection, as another program would see the file.
QString rawQuery(const QString &path, const char *sql)
{
    // A failure at any step leaves the result a null string, so the caller's comparison with the
    // expected text fails and nothing crashes. The read-only flag also keeps a wrong path from
    // creating an empty database.
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // Has to come before the close: sqlite3_close refuses a connection that still has an
        // unfinalized statement. After a failed prepare the pointer is null, which finalize
        // accepts.
        sqlite3_finalize(statement);
    }
    // Outside the condition because SQLite usually hands out a handle even when opening fails, and
    // that handle must be released as well; a null one is ignored.
    sqlite3_close(db);
    return result;
}

// A file that cannot be opened gives an empty array, while a readable one gives 32 bytes even if
// it has no content. The newer-schema test uses this to make sure its starting hash is real. Only
// the named file is covered, not a -wal or -shm beside it.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// GoogleTest builds a new fixture object for each test, so the path initializer runs again and no
// test sees another's file. Within one test the path stays the same, and that is what makes
// closing and reopening meaningful.
class SqliteStoreTest : public ::testing::Test {
protected:
    QString m_path = QDir(kestest::makeTempDir()).filePath(QStringLiteral("notes.sqlite"));

    // Uses EXPECT because the ASSERT macros need a function returning void. A failed open is
    // therefore reported with its error text and a null pointer is returned to the test. Remote
    // change notices are off unless a test asks for them.
    std::shared_ptr<SqlitePersistentStore>
    open(std::shared_ptr<const platform::StoreModel> model = storetest::notesModel(),
         bool remoteChanges = false)
    {
        KesErrorPtr error;
        auto store =
            SqlitePersistentStore::open(storetest::fileDescription(m_path, remoteChanges), model, &error);
        EXPECT_TRUE(store) << storetest::errorText(error);
        return store;
    }

    // The mirror image of open(): success is the failure here, and the error goes back to the
    // caller. Since EXPECT does not stop the test, callers assert that the error is set before
    // they read its code.
    KesErrorPtr openFailure(std::shared_ptr<const platform::StoreModel> model = storetest::notesModel())
    {
        KesErrorPtr error;
        EXPECT_FALSE(SqlitePersistentStore::open(storetest::fileDescription(m_path), model, &error));
        return error;
    }

    // Makes a context of its own, so one call is exactly one save and one history transaction; the
    // history test counts on that. Without an author the null QString is passed on, which must
    // come back as null and not as some default name. An ASSERT that fails in here ends only this
    // helper, not the calling test.
    static void addNote(const std::shared_ptr<PersistentStore> &store, const QString &title,
                        const QString &author = QString())
    {
        auto context = ObjectContext::create(store);
        context->setTransactionAuthor(author);
        context->insertObject(QStringLiteral("Note"))->setValue(QStringLiteral("title"), title);
        KesErrorPtr error;
        ASSERT_TRUE(context->save(&error)) << storetest::errorText(error);
    }

    // Fetches through a new context on each call, so the values come from the store and not from
    // objects an earlier context holds. A failed fetch gives an empty list, the same as a store
    // without notes.
    static QStringList titles(const std::shared_ptr<PersistentStore> &store)
    {
        FetchRequest request(QStringLiteral("Note"));
        request.setSortDescriptors({{QStringLiteral("title"), true}});
        QStringList result;
        // value_or returns its list by value, so the loop's range owns the objects until the loop
        // ends; a reference into the temporary fetch result would dangle.
        for (const ManagedObjectPtr &object :
             ObjectContext::create(store)->fetch(request).value_or(QList<ManagedObjectPtr>()))
            result.append(object->value(QStringLiteral("title")).toString());
        return result;
    }
};

TEST_F(SqliteStoreTest, OpensAFileInWalModeAndKeepsItsRows)
{
    auto store = open();
    addNote(store, QStringLiteral("first"));
    EXPECT_TRUE(QFile::exists(m_path + QStringLiteral("-wal")));
    store->close();
    // WAL mode is recorded in the database file, so an unrelated connection still reports it after
    // the store is closed. The other journal modes last only as long as a connection and would not
    // show up here.
    EXPECT_EQ(rawQuery(m_path, "PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(rawQuery(m_path, "SELECT title FROM Note"), QStringLiteral("first"));

    store = open();
    EXPECT_EQ(titles(store), QStringList{QStringLiteral("first")});
    EXPECT_FALSE(store->identifier().isEmpty());
    const QString identifier = store->identifier();
    store->close();
    EXPECT_EQ(open()->identifier(), identifier); // the file's identity, not the connection's
    KesErrorPtr error;
    // The variable still holds the closed object; the reopening above made a different one.
    // Closing is final for the object, and a later call must give an error even though the file
    // itself is fine.
    EXPECT_FALSE(store->fetchRows(FetchRequest(QStringLiteral("Note")), 0, &error));
    EXPECT_EQ(error->code(), static_cast<qint64>(StoreErrorCode::NotOpen));
}

TEST_F(SqliteStoreTest, MemoryStoresArePrivateAndLeaveNoFile)
{
    const QString folder = kestest::makeTempDir();
    const QString previous = QDir::currentPath();
    // SQLite resolves a relative file name against the current directory. If a memory store were
    // opened under an ordinary name by mistake, its file would land in this empty folder and show
    // in the listing below.
    QDir::setCurrent(folder);
    auto first = storetest::openMemoryStore();
    auto second = storetest::openMemoryStore();
    addNote(first, QStringLiteral("only in the first"));
    EXPECT_EQ(titles(first), QStringList{QStringLiteral("only in the first")});
    EXPECT_TRUE(titles(second).isEmpty());
    EXPECT_EQ(first->url(), QUrl::fromLocalFile(QStringLiteral("/dev/null")));
    // Hidden entries are included so that a dot file counts too, and the two directory entries are
    // left out because they would make the list non-empty in any folder.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The current directory belongs to the whole process, so later tests would inherit the change.
    // The checks above are EXPECTs, which let the test run on to this line.
    QDir::setCurrent(previous);
}

TEST_F(SqliteStoreTest, MetadataIsWrittenAtOnceAndKeepsTheStoresOwnKeys)
{
    auto store = open();
    const QVariantMap initial = store->metadata();
    EXPECT_EQ(initial.value(PersistentStore::schemaVersionMetadataKey).toLongLong(), 1);
    EXPECT_EQ(initial.value(PersistentStore::modelNameMetadataKey).toString(), QStringLiteral("Notes"));
    // A whole second in UTC, so the equality after reopening depends neither on the time zone nor
    // on how finely the stored form keeps fractions.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    KesErrorPtr error;
    // The call tries to overwrite the schema version with 99. It must succeed and still leave 1
    // there, so the store's own keys win without turning the whole update into an error.
    ASSERT_TRUE(store->setMetadata({{QStringLiteral("Marker"), when},
                                    {QStringLiteral("Count"), 3},
                                    {PersistentStore::schemaVersionMetadataKey, 99}},
                                   &error))
        << storetest::errorText(error);
    // No context is saved between the update and this close, so the values found after reopening
    // can only have been written by setMetadata itself.
    store->close();

    store = open();
    QVariantMap metadata = store->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("Marker")).toDateTime(), when);
    EXPECT_EQ(metadata.value(QStringLiteral("Count")).toLongLong(), 3);
    EXPECT_EQ(metadata.value(PersistentStore::schemaVersionMetadataKey).toLongLong(), 1);
    EXPECT_EQ(metadata.value(PersistentStore::storeIdentifierMetadataKey).toString(), store->identifier());

    // Replacing drops keys left out, and a value that is no property list changes nothing.
    ASSERT_TRUE(store->setMetadata({{QStringLiteral("Count"), 4}}, &error));
    EXPECT_FALSE(store->metadata().contains(QStringLiteral("Marker")));
    EXPECT_FALSE(store->setMetadata({{QStringLiteral("Bad"), QVariant::fromValue(HistoryToken())}}, &error));
    // Count shows whether the refused call touched anything: the rejected map holds only Bad, so a
    // replacement that went through would have dropped Count.
    EXPECT_EQ(store->metadata().value(QStringLiteral("Count")).toLongLong(), 4);
}

TEST_F(SqliteStoreTest, HistoryRecordsEachSaveWithItsAuthorAndRows)
{
    auto store = open();
    // Taken before the first save, so asking for the history after this token returns everything
    // that follows.
    const HistoryToken start = *store->currentHistoryToken(nullptr);
    EXPECT_EQ(start.transactionNumber(), 0);

    // Four saves follow, and the indexes below refer to them in order: 0 inserts a and b, 1
    // updates a and deletes b, 2 is the imported note, 3 the note without an author.
    auto context = ObjectContext::create(store);
    context->setTransactionAuthor(QStringLiteral("KestrixApp"));
    context->setName(QStringLiteral("main"));
    ManagedObjectPtr a = context->insertObject(QStringLiteral("Note"));
    ManagedObjectPtr b = context->insertObject(QStringLiteral("Note"));
    ASSERT_TRUE(context->save());
    a->setValue(QStringLiteral("title"), QStringLiteral("changed"));
    a->setValue(QStringLiteral("rank"), 3);
    context->deleteObject(b);
    ASSERT_TRUE(context->save());
    addNote(store, QStringLiteral("imported"), QStringLiteral("NSCloudKitMirroringDelegate.import"));
    addNote(store, QStringLiteral("anonymous"));

    KesErrorPtr error;
    const auto all = store->history(start, &error);
    ASSERT_TRUE(all) << storetest::errorText(error);
    ASSERT_EQ(all->size(), 4);
    EXPECT_EQ((*all)[0].author, QStringLiteral("KestrixApp"));
    EXPECT_EQ((*all)[0].contextName, QStringLiteral("main"));
    EXPECT_EQ((*all)[0].contextIdentifier, context->identifier());
    EXPECT_EQ((*all)[0].connectionIdentifier, store->connectionIdentifier());
    EXPECT_EQ((*all)[2].author, QStringLiteral("NSCloudKitMirroringDelegate.import"));
    EXPECT_TRUE((*all)[3].author.isNull());
    // The timestamp is the store's own, so the test can only ask that it is within a minute of
    // now, in either direction.
    EXPECT_LE(qAbs((*all)[0].timestamp.secsTo(QDateTime::currentDateTimeUtc())), 60);

    ASSERT_EQ((*all)[0].changes.size(), 2);
    EXPECT_EQ((*all)[0].changes[0].type, HistoryChangeType::Insert);
    EXPECT_EQ((*all)[0].changes[0].objectID, a->objectID());
    EXPECT_EQ((*all)[0].changes[0].globalIdentifier, a->globalIdentifier());
    ASSERT_EQ((*all)[1].changes.size(), 2);
    EXPECT_EQ((*all)[1].changes[0].type, HistoryChangeType::Update);
    // Only the two attributes set since the first save are listed. The two changes of this
    // transaction are also kept apart: the update of a comes first, then the deletion of b.
    EXPECT_EQ((*all)[1].changes[0].updatedProperties, (QStringList{"title", "rank"}));
    EXPECT_EQ((*all)[1].changes[1].type, HistoryChangeType::Delete);

    // After a token: only what followed; the current token is the last transaction's.
    const auto later = store->history((*all)[1].token, &error);
    ASSERT_TRUE(later);
    // The token belongs to index 1 and is itself excluded, which leaves the imported and the
    // anonymous note.
    ASSERT_EQ(later->size(), 2);
    EXPECT_EQ(later->constFirst().author, QStringLiteral("NSCloudKitMirroringDelegate.import"));
    EXPECT_EQ(*store->currentHistoryToken(nullptr), all->constLast().token);
    EXPECT_TRUE(store->history(all->constLast().token, nullptr)->isEmpty());

    // Deleting old history keeps the numbering, so kept tokens stay meaningful.
    ASSERT_TRUE(store->deleteHistory(QDateTime::currentDateTimeUtc().addSecs(60), &error));
    EXPECT_TRUE(store->history(std::nullopt, nullptr)->isEmpty());
    EXPECT_EQ(*store->currentHistoryToken(nullptr), all->constLast().token);
    addNote(store, QStringLiteral("after the sweep"));
    // Were the numbering to restart after the sweep, the new save would get a number no higher
    // than the kept token's, and this query would miss it.
    EXPECT_EQ(store->history(all->constLast().token, nullptr)->size(), 1);

    // A token of another store is refused rather than read as a position here.
    EXPECT_FALSE(store->history(HistoryToken(QStringLiteral("another-store"), 1), &error));
    EXPECT_EQ(error->code(), static_cast<qint64>(StoreErrorCode::HistoryTokenExpired));
}

TEST_F(SqliteStoreTest, AnotherConnectionsCommitRaisesTheRemoteChangeNotification)
{
    auto watched = open(storetest::notesModel(), true);
    auto other = open();
    // Guards both lists, so the test needs no assumption about the thread on which the observer is
    // called.
    std::mutex mutex;
    QList<HistoryToken> tokens;
    QList<QUrl> urls;
    // Declared after the mutex and the lists, and therefore destroyed before them: the references
    // its lambda captured stay valid for as long as it can be called.
    platform::NotificationObservation observation(
        PersistentStore::remoteChangeNotification, watched.get(),
        [&](const platform::Notification &notification) {
            std::lock_guard lock(mutex);
            tokens.append(
                notification.userInfo.value(PersistentStore::historyTokenKey).value<HistoryToken>());
            urls.append(notification.userInfo.value(PersistentStore::storeURLKey).toUrl());
        });

    // Saved first on purpose. If a store's own commit raised a notice, that token would be the
    // first in the list and the comparison with the other connection's token would fail.
    addNote(watched, QStringLiteral("own save")); // no notice for its own connection
    addNote(other, QStringLiteral("other's save"));
    const HistoryToken othersToken = *other->currentHistoryToken(nullptr);
    // The lock is taken anew for each check and released in between, so the observer can add its
    // entry while the test waits.
    ASSERT_TRUE(kestest::pumpUntil([&] {
        std::lock_guard lock(mutex);
        return !tokens.isEmpty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(tokens.constFirst(), othersToken);
    EXPECT_EQ(urls.constFirst(), QUrl::fromLocalFile(m_path));
}

TEST_F(SqliteStoreTest, AutomaticMergingPicksUpAnotherConnectionsSave)
{
    auto watched = open(storetest::notesModel(), true);
    addNote(watched, QStringLiteral("before"));
    auto context = ObjectContext::create(watched);
    context->setAutomaticallyMergesChangesFromParent(true);
    auto rows = context->fetch(FetchRequest(QStringLiteral("Note")));
    ASSERT_TRUE(rows && rows->size() == 1);
    // Kept across the other connection's save. The test reads this same object again without a new
    // fetch, so it passes only if the merge updates objects the context already holds.
    const ManagedObjectPtr object = rows->constFirst();

    auto other = open();
    auto otherContext = ObjectContext::create(other);
    auto otherRows = otherContext->fetch(FetchRequest(QStringLiteral("Note")));
    ASSERT_TRUE(otherRows && otherRows->size() == 1);
    otherRows->constFirst()->setValue(QStringLiteral("title"), QStringLiteral("after"));
    ASSERT_TRUE(otherContext->save());
    EXPECT_TRUE(kestest::pumpUntil(
        [&] { return object->value(QStringLiteral("title")) == QStringLiteral("after"); }));
}

TEST_F(SqliteStoreTest, RefusesAFileOfANewerSchemaAndLeavesItUntouched)
{
    // Creates the file at version 2 and closes it at once, so the hash is taken while no
    // connection of the test can still write to it.
    open(storetest::notesModel(2))->close();
    const QByteArray before = fileHash(m_path);
    ASSERT_FALSE(before.isEmpty());

    const KesErrorPtr error = openFailure(storetest::notesModel(1));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<qint64>(StoreErrorCode::NewerSchema));
    EXPECT_EQ(
        error->localizedDescription(),
        QStringLiteral("The store was written by a newer version of the program (schema version 2; this "
                       "version reads versions up to 1). It was left as it is."));
    EXPECT_EQ(fileHash(m_path), before);
    // Equal bytes show that the refusal wrote nothing; this shows that the file also still works
    // for a program that knows version 2.
    EXPECT_TRUE(open(storetest::notesModel(2)));
}

TEST_F(SqliteStoreTest, RefusesFilesThatAreNotStores)
{
    // The two cases fail at different depths. The first is a valid database whose tables are not a
    // store's, which gives NotAStore; the second is no database, so the error is SQLite's own.
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        StoreErrorCode code;
    } cases[] = {
        {"another program's database",
         [](const QString &path) {
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(path).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE accounts (name TEXT); INSERT INTO accounts VALUES ('x')", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         },
         StoreErrorCode::NotAStore},
        {"not a database at all",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 8192 equal bytes lack the header that a SQLite file starts with, so SQLite rejects
             // the content before any table can be looked at.
             file.write(QByteArray(8192, 'k'));
         },
         StoreErrorCode::Sqlite},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, so the file left by the previous one has to go before the
        // next is made.
        QFile::remove(m_path);
        c.make(m_path);
        const QByteArray before = fileHash(m_path);
        const KesErrorPtr error = openFailure();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), static_cast<qint64>(c.code)) << storetest::errorText(error);
        EXPECT_EQ(fileHash(m_path), before);
    }
}

TEST_F(SqliteStoreTest, MigratesAnOlderFileInOneTransaction)
{
    {
        auto store = open(storetest::notesModel(1));
        addNote(store, QStringLiteral("old note"));
    }
    // Version 2 renames nothing but derives a new attribute from an old one; the column comes from the
    // step, the index and the version from the store.
    const auto derive = [](bool fail) {
        // Builds the step to version 2 in a working and a failing form. The flag is captured by
        // value because the step runs after this call has returned.
        return platform::StoreMigration{
            2, QStringLiteral("add loud titles"),
            [fail](platform::StoreMigrationExecutor &executor, KesErrorPtr *error) {
                // Both statements run before the failing form gives up, so there are real changes
                // to roll back. With the bound "!" the title "old note" becomes "OLD NOTE!". If
                // either statement fails, the executor's error is passed on.
                if (!executor.execute(QStringLiteral("ALTER TABLE Note ADD COLUMN loud TEXT"), {}, error) ||
                    !executor.execute(QStringLiteral("UPDATE Note SET loud = upper(title) || ?"),
                                      {QStringLiteral("!")}, error))
                    return false;
                if (fail && error)
                    *error = platform::makeStoreError(StoreErrorCode::InvalidRequest,
                                                      QStringLiteral("step broke"));
                return !fail;
            }};
    };
    // The step adds only the loud column. Nothing in it mentions stars, so the store has to add
    // that column from the model and fill the existing row with the default 5.
    const QList<platform::AttributeDescription> loud{
        {QStringLiteral("loud"), platform::AttributeType::String, {}, true},
        {QStringLiteral("stars"), platform::AttributeType::Integer32, 5, false}};

    const KesErrorPtr error = openFailure(storetest::notesModel(2, {derive(true)}, loud));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<qint64>(StoreErrorCode::MigrationFailed));
    // The store reports its own MigrationFailed and keeps the step's error beneath it, so the
    // actual cause is not lost.
    EXPECT_EQ(KesErrorPtr(error->underlyingError())->localizedDescription(), QStringLiteral("step broke"));
    // Rolled back: still version 1, without the column, and it opens as such.
    EXPECT_EQ(open(storetest::notesModel(1))
                  ->metadata()
                  .value(PersistentStore::schemaVersionMetadataKey)
                  .toLongLong(),
              1);

    // Runs the same ALTER TABLE on the same file again. SQLite refuses a duplicate column, so this
    // also proves that the failed attempt left none behind.
    auto store = open(storetest::notesModel(2, {derive(false)}, loud));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->metadata().value(PersistentStore::schemaVersionMetadataKey).toLongLong(), 2);
    auto rows = ObjectContext::create(store)->fetch(FetchRequest(QStringLiteral("Note")));
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->constFirst()->value(QStringLiteral("loud")).toString(), QStringLiteral("OLD NOTE!"));
    EXPECT_EQ(rows->constFirst()->value(QStringLiteral("stars")).toInt(), 5); // an inferred column's default
    store->close();

    platform::StoreDescription noMigration = storetest::fileDescription(m_path);
    // The file is now at version 2 and the model asks for 3. With automatic migration off, the
    // difference alone must make the open fail.
    noMigration.automaticMigration = false;
    KesErrorPtr refused;
    EXPECT_FALSE(SqlitePersistentStore::open(noMigration, storetest::notesModel(3, {}, loud), &refused));
    EXPECT_EQ(refused->code(), static_cast<qint64>(StoreErrorCode::MigrationFailed));
}

TEST_F(SqliteStoreTest, DestroyRemovesTheFileWithItsCompanions)
{
    auto store = open();
    addNote(store, QStringLiteral("doomed"));
    store->close();
    // SQLite normally removes both companion files when the last connection closes, so one is put
    // back by hand to give the deletion something to find.
    QFile shm(m_path + QStringLiteral("-shm"));
    ASSERT_TRUE(shm.open(QIODevice::WriteOnly)); // as a crashed connection would leave it
    shm.close();
    KesErrorPtr error;
    ASSERT_TRUE(platform::PersistentContainer::destroyPersistentStore(QUrl::fromLocalFile(m_path), &error));
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(m_path + QLatin1String(suffix))) << suffix;
    // Destroying a store that is already gone counts as success, so callers need not check for the
    // file first.
    EXPECT_TRUE(platform::PersistentContainer::destroyPersistentStore(QUrl::fromLocalFile(m_path), &error));
    // Opening creates a new file; the note saved earlier must not reappear in it.
    EXPECT_TRUE(titles(open()).isEmpty());
}

TEST_F(SqliteStoreTest, ContainerStartsItsMirrorAndForwardsItsEvents)
{
    platform::ScopedRecordingSystemLog log;
    platform::PersistentContainer unmirrored(QStringLiteral("Notes"), storetest::notesModel());
    platform::StoreDescription description = storetest::fileDescription(m_path);
    description.mirrorOptions = platform::StoreMirrorOptions{QStringLiteral("iCloud.example")};
    unmirrored.setPersistentStoreDescription(description);
    // No mirror service has been installed yet. Loading must succeed all the same, with the
    // missing mirror reported by a single log line and not as an error.
    ASSERT_TRUE(unmirrored.loadPersistentStores(nullptr));
    EXPECT_FALSE(unmirrored.isMirrored());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().constFirst().contains(QStringLiteral("Store mirroring is not available on this system")));
    // Lets go of the file before the second container loads the same path.
    unmirrored.removePersistentStores();

    // Stays installed until the test ends, so it also counts mirrors started for the in-memory
    // container at the bottom.
    platform::ScopedRecordingStoreMirrorService mirrors;
    {
        platform::PersistentContainer container(QStringLiteral("Notes"), storetest::notesModel());
        container.setPersistentStoreDescription(description);
        ASSERT_TRUE(container.loadPersistentStores(nullptr));
        ASSERT_EQ(mirrors.service().mirrors().size(), 1);
        const auto mirror = mirrors.service().mirrors().constFirst();
        EXPECT_TRUE(container.isMirrored());
        EXPECT_EQ(mirror->options().containerIdentifier, QStringLiteral("iCloud.example"));
        EXPECT_EQ(mirror->storeURL(), QUrl::fromLocalFile(m_path));

        QList<platform::StoreMirrorEvent> events;
        platform::NotificationObservation observation(
            platform::PersistentContainer::eventChangedNotification, &container,
            [&](const platform::Notification &n) {
                events.append(n.userInfo.value(platform::PersistentContainer::eventUserInfoKey)
                                  .value<platform::StoreMirrorEvent>());
            });
        platform::StoreMirrorEvent event;
        event.type = platform::StoreMirrorEvent::Type::Export;
        event.endDate = QDateTime::currentDateTimeUtc();
        event.error = platform::makeStoreError(StoreErrorCode::Sqlite, QStringLiteral("offline"));
        ASSERT_TRUE(mirror->report(event));
        // Nothing is pumped between the report and this check, so the container has to forward the
        // event before report() returns.
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].type, platform::StoreMirrorEvent::Type::Export);
        EXPECT_EQ(events[0].error, event.error);

        container.removePersistentStores();
        // Removing the stores also stops the mirror: it refuses the same event that it accepted a
        // moment ago, so nothing can be forwarded for a closed store.
        EXPECT_FALSE(mirror->isRunning());
        EXPECT_FALSE(mirror->report(event));
        ASSERT_TRUE(container.viewContext());
        // The view context outlives the store. Inserting only changes the context; the save is
        // where the closed store makes itself felt.
        container.viewContext()->insertObject(QStringLiteral("Note"));
        EXPECT_FALSE(container.viewContext()->save(nullptr)); // the store is closed
    }
    // In-memory stores are never mirrored.
    platform::PersistentContainer memory(QStringLiteral("Notes"), storetest::notesModel());
    platform::StoreDescription inMemory = platform::StoreDescription::memory();
    // Takes over the options that started a mirror for the file store, so being in memory is what
    // makes the difference here.
    inMemory.mirrorOptions = description.mirrorOptions;
    memory.setPersistentStoreDescription(inMemory);
    ASSERT_TRUE(memory.loadPersistentStores(nullptr));
    // The one mirror counted is still the file store's: the service keeps listing it after it was
    // stopped, so a second one would raise the count to 2.
    EXPECT_EQ(mirrors.service().mirrors().size(), 1);
}

} // namespace
