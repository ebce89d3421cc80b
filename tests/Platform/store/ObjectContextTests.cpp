/*
 * Checks an object context end to end: values set on its objects, change tracking, fetching,
 * relationships, delete rules, notifications and merging. Most cases share a fixture with one
 * store and one context on it, and follow the same path of inserting objects, saving, changing
 * them again and comparing what the context reports. Where saved state must be told apart from
 * state held in memory, a case opens another context on the same store or reads the store's
 * history. The case for attribute types opens a store at a path of its own, because it has to
 * close that store and open it again.
 */
#include "StoreTestModel.h"

#include "Platform/notification/NotificationCenter.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/StoreError.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>

using platform::DecimalNumber;
using platform::FetchRequest;
using platform::HistoryChangeType;
using platform::ManagedObjectID;
using platform::ManagedObjectPtr;
using platform::ObjectContext;
using platform::PersistentStore;
using platform::StorePredicate;

namespace {

// GoogleTest builds a new fixture for each test, so no rows or pending changes carry over. Members
// are initialised in declaration order, so m_store has to stay above m_context, which is created
// from it.
class ObjectContextTest : public ::testing::Test {
protected:
    std::shared_ptr<PersistentStore> m_store = storetest::openMemoryStore();
    std::shared_ptr<ObjectContext> m_context = ObjectContext::create(m_store);

    // Inserts into m_context and leaves the object unsaved, so a test that needs a stored row must
    // save afterwards. The rank is set explicitly even when it is 0, so these notes don't rely on
    // the model's default.
    ManagedObjectPtr note(const QString &title, int rank = 0)
    {
        ManagedObjectPtr object = m_context->insertObject(QStringLiteral("Note"));
        object->setValue(QStringLiteral("title"), title);
        object->setValue(QStringLiteral("rank"), rank);
        return object;
    }

    // Sorts by title, ascending, so callers can compare whole lists and pick objects by index. A
    // failed fetch is recorded as a test failure but yields an empty list, and the calling test
    // keeps running.
    QList<ManagedObjectPtr> fetchAll(ObjectContext &context, const QString &entity,
                                     const StorePredicate &predicate = StorePredicate())
    {
        FetchRequest request(entity);
        request.setPredicate(predicate);
        request.setSortDescriptors({{QStringLiteral("title"), true}});
        KesErrorPtr error;
        auto objects = context.fetch(request, &error);
        EXPECT_TRUE(objects) << storetest::errorText(error);
        return objects.value_or(QList<ManagedObjectPtr>());
    }

    QStringList titles(const QList<ManagedObjectPtr> &objects)
    {
        QStringList result;
        for (const ManagedObjectPtr &object : objects)
            result.append(object->value(QStringLiteral("title")).toString());
        return result;
    }

    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper but not
    // the test that called it, so later checks still run after a save that failed.
    void save(ObjectContext &context)
    {
        KesErrorPtr error;
        ASSERT_TRUE(context.save(&error)) << storetest::errorText(error);
    }
};

TEST_F(ObjectContextTest, EveryAttributeTypeSurvivesASaveAndAReopen)
{
    const QString path = QDir(kestest::makeTempDir()).filePath(QStringLiteral("types.sqlite"));
    KesErrorPtr error;
    auto store = platform::SqlitePersistentStore::open(storetest::fileDescription(path),
                                                       storetest::notesModel(), &error);
    ASSERT_TRUE(store) << storetest::errorText(error);
    auto context = ObjectContext::create(store);
    // The last three digits are milliseconds, so storage rounded to whole seconds would fail the
    // comparison after reopening.
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(1718000000123, Qt::UTC);
    const QVariantMap extra{{QStringLiteral("list"), QVariantList{1, QStringLiteral("two")}},
                            {QStringLiteral("flag"), true}};
    // Given as text and later compared as text, so the decimal has to keep each digit and print
    // without an exponent.
    const QString exactWeight = QStringLiteral("0.0000000000000000000001953125");

    ManagedObjectPtr full = context->insertObject(QStringLiteral("Note"));
    ASSERT_TRUE(full->setValue(QStringLiteral("title"), QStringLiteral("caf\u00e9 \U0001F600")));
    ASSERT_TRUE(full->setValue(QStringLiteral("rank"), -7));
    ASSERT_TRUE(full->setValue(QStringLiteral("done"), true));
    ASSERT_TRUE(full->setValue(QStringLiteral("weight"), exactWeight));
    // The same instant is handed over at one hour ahead of UTC, while the value read back is
    // expected in UTC.
    ASSERT_TRUE(full->setValue(QStringLiteral("due"), due.toTimeZone(QTimeZone(3600))));
    // The explicit length keeps the leading zero byte, which would otherwise end the literal and
    // leave an empty array.
    ASSERT_TRUE(full->setValue(QStringLiteral("body"), QByteArray("\0\1\2", 3)));
    ASSERT_TRUE(full->setValue(QStringLiteral("extra"), extra));
    ASSERT_TRUE(full->setValue(QStringLiteral("big"), std::numeric_limits<qint64>::max()));
    // Empty is a value, not nil.
    ManagedObjectPtr empty = context->insertObject(QStringLiteral("Note"));
    ASSERT_TRUE(empty->setValue(QStringLiteral("title"), QStringLiteral("")));
    ASSERT_TRUE(empty->setValue(QStringLiteral("body"), QByteArray("")));
    ASSERT_TRUE(empty->setValue(QStringLiteral("extra"), QVariantMap()));
    // Taken before the first save and used after reopening, so the identifier must stay the same
    // when the object gets its row.
    const QString gid = full->globalIdentifier();
    ASSERT_TRUE(context->save(&error)) << storetest::errorText(error);
    // Both the context and the store are let go, so the values checked below come from the
    // reopened file and not from objects still in memory.
    context.reset();
    store->close();

    store = platform::SqlitePersistentStore::open(storetest::fileDescription(path), storetest::notesModel(),
                                                  &error);
    ASSERT_TRUE(store) << storetest::errorText(error);
    context = ObjectContext::create(store);
    ManagedObjectPtr back = context->objectWithGlobalIdentifier(QStringLiteral("Note"), gid, &error);
    ASSERT_TRUE(back) << storetest::errorText(error);
    EXPECT_EQ(back->value(QStringLiteral("title")).toString(), QStringLiteral("caf\u00e9 \U0001F600"));
    EXPECT_EQ(back->value(QStringLiteral("rank")).toInt(), -7);
    EXPECT_EQ(back->value(QStringLiteral("done")).toBool(), true);
    EXPECT_EQ(back->value(QStringLiteral("weight")).value<DecimalNumber>().toString(), exactWeight);
    EXPECT_EQ(back->value(QStringLiteral("due")).toDateTime(), due);
    // QDateTime equality compares instants, so the check above would pass in any time zone. This
    // one pins the representation to UTC.
    EXPECT_EQ(back->value(QStringLiteral("due")).toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(back->value(QStringLiteral("body")).toByteArray(), QByteArray("\0\1\2", 3));
    EXPECT_EQ(back->value(QStringLiteral("extra")).toMap(), extra);
    EXPECT_EQ(back->value(QStringLiteral("big")).toLongLong(), std::numeric_limits<qint64>::max());

    // Finds the second note by its empty title. A title stored as nil would not be expected to
    // match, and the first note has text there, so exactly one row must come back.
    FetchRequest emptyTitle(QStringLiteral("Note"));
    emptyTitle.setPredicate(StorePredicate::equal("title", QStringLiteral("")));
    auto empties = context->fetch(emptyTitle, &error);
    ASSERT_TRUE(empties && empties->size() == 1) << storetest::errorText(error);
    const ManagedObjectPtr &stored = empties->constFirst();
    // An invalid QVariant also converts to an empty byte array, so validity is checked separately
    // to tell an empty value from nil.
    EXPECT_TRUE(stored->value(QStringLiteral("body")).isValid());
    EXPECT_TRUE(stored->value(QStringLiteral("body")).toByteArray().isEmpty());
    EXPECT_TRUE(stored->value(QStringLiteral("extra")).isValid());
    // Unset attributes read nil, set-without-value ones their defaults.
    EXPECT_FALSE(stored->value(QStringLiteral("weight")).isValid());
    EXPECT_FALSE(stored->value(QStringLiteral("due")).isValid());
    EXPECT_EQ(stored->value(QStringLiteral("rank")), QVariant(0));
}

TEST_F(ObjectContextTest, RefusesValuesThatDoNotFitWithoutChangingTheObject)
{
    ManagedObjectPtr object = note(QStringLiteral("n"), 3);
    // Each value must be refused rather than converted: text for a number, a fraction, 2^40 (above
    // the 32-bit maximum of 2147483647), a number for text, a date as text and text that is no
    // number. The map is refused for the object ID inside it. A relationship is refused by
    // setValue even when the value is nil, and so is an unknown key.
    const struct {
        const char *key;
        QVariant value;
    } cases[] = {
        {"rank", QStringLiteral("3")},
        {"rank", 1.5},
        {"rank", qint64(1) << 40},
        {"title", 12},
        {"due", QStringLiteral("2024-01-01")},
        {"weight", QStringLiteral("a lot")},
        {"extra", QVariantMap{{QStringLiteral("k"), QVariant::fromValue(object->objectID())}}},
        {"notebook", QVariant()},
        {"nope", 1},
    };
    for (const auto &c : cases) {
        // Names the key in a failure message, since the loop runs one shared expectation for all
        // cases.
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(object->setValue(QString::fromLatin1(c.key), c.value));
    }
    EXPECT_EQ(object->value(QStringLiteral("rank")).toInt(), 3);
    EXPECT_EQ(object->value(QStringLiteral("title")).toString(), QStringLiteral("n"));
}

TEST_F(ObjectContextTest, TracksChangesUntilSavedOrRolledBack)
{
    EXPECT_FALSE(m_context->hasChanges());
    ManagedObjectPtr kept = note(QStringLiteral("kept"), 1);
    ManagedObjectPtr doomed = note(QStringLiteral("doomed"), 2);
    EXPECT_TRUE(m_context->hasChanges());
    EXPECT_TRUE(kept->objectID().isTemporary());
    save(*m_context);
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_FALSE(kept->objectID().isTemporary());
    EXPECT_FALSE(kept->isInserted());

    // Setting a property to its stored value again is no change.
    kept->setValue(QStringLiteral("rank"), 1);
    EXPECT_FALSE(m_context->hasChanges());
    kept->setValue(QStringLiteral("rank"), 5);
    EXPECT_TRUE(kept->isUpdated());
    EXPECT_EQ(kept->changedKeys(), QStringList{QStringLiteral("rank")});
    // Changes are measured against the stored value and not by counting calls: rank goes from 1 to
    // 5 and back to 1, which leaves nothing to save.
    kept->setValue(QStringLiteral("rank"), 1);
    EXPECT_FALSE(kept->isUpdated());
    EXPECT_FALSE(m_context->hasChanges());

    kept->setValue(QStringLiteral("title"), QStringLiteral("changed"));
    m_context->deleteObject(doomed);
    ManagedObjectPtr fresh = note(QStringLiteral("fresh"));
    EXPECT_EQ(m_context->updatedObjects().size(), 1);
    EXPECT_EQ(m_context->deletedObjects().size(), 1);
    EXPECT_EQ(m_context->insertedObjects().size(), 1);
    // One update, one deletion and one insertion are pending here, so a single rollback has to
    // undo all three kinds. The deleted object returns to its context, while the inserted one has
    // no row to return to and loses its context.
    m_context->rollback();

    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(kept->value(QStringLiteral("title")).toString(), QStringLiteral("kept"));
    EXPECT_FALSE(doomed->isDeleted());
    EXPECT_EQ(doomed->context(), m_context);
    EXPECT_EQ(fresh->context(), nullptr);
    EXPECT_EQ(titles(fetchAll(*m_context, QStringLiteral("Note"))), (QStringList{"doomed", "kept"}));

    // Deleting an inserted object just forgets it.
    ManagedObjectPtr transient = note(QStringLiteral("transient"));
    m_context->deleteObject(transient);
    EXPECT_FALSE(m_context->hasChanges());
    save(*m_context);
    EXPECT_EQ(transient->context(), nullptr);
    // Just the first save left an entry. The rollback wrote nothing, and the save after the
    // forgotten insert had no changes to record.
    EXPECT_EQ(m_store->history(std::nullopt, nullptr)->size(), 1);
}

TEST_F(ObjectContextTest, FetchesSeeUnsavedChangesAndKeepOneObjectPerRow)
{
    for (int i = 0; i < 5; ++i)
        note(QStringLiteral("n%1").arg(i), i);
    save(*m_context);
    const auto rankAtLeast2 = StorePredicate::greaterOrEqual("rank", 2);
    QList<ManagedObjectPtr> first = fetchAll(*m_context, QStringLiteral("Note"), rankAtLeast2);
    ASSERT_EQ(titles(first), (QStringList{"n2", "n3", "n4"}));
    // Compares pointers and not values: a second fetch must hand out the same object for the same
    // row, or edits to one copy would be missed by the other.
    EXPECT_EQ(fetchAll(*m_context, QStringLiteral("Note"), rankAtLeast2).constFirst(), first.constFirst());

    first[0]->setValue(QStringLiteral("rank"), 0); // n2 leaves the result
    // Without a predicate the list is n0 to n4 by title, so index 1 is n1. The edit to n2 above
    // doesn't shift it, because ranks play no part in that order.
    fetchAll(*m_context, QStringLiteral("Note"))[1]->setValue(QStringLiteral("rank"), 9); // n1 joins it
    m_context->deleteObject(first[1]);                                                    // n3 is gone
    note(QStringLiteral("n5"), 7);                                                        // unsaved, joins
    // In memory the ranks are now n0 0, n1 9, n2 0, n4 4 and n5 7, so three notes reach 2, though
    // the stored rows still say n2, n3 and n4.
    EXPECT_EQ(titles(fetchAll(*m_context, QStringLiteral("Note"), rankAtLeast2)),
              (QStringList{"n1", "n4", "n5"}));

    // The limit holds after the unsaved changes are read in, with the stored rows they replace.
    FetchRequest top(QStringLiteral("Note"));
    top.setSortDescriptors({{QStringLiteral("rank"), false}});
    top.setFetchLimit(2);
    // By rank in memory the order is n1 with 9, n5 with 7, then n4 with 4. Limiting the stored
    // rows first would have picked n4 and n3, missing both expected notes.
    EXPECT_EQ(titles(*m_context->fetch(top)), (QStringList{"n1", "n5"}));
    top.setIncludesPendingChanges(false);
    // Stored ranks decide here, so n3 appears with its 3 although this context has deleted it.
    EXPECT_EQ(titles(*m_context->fetch(top)), (QStringList{"n4", "n3"}));

    FetchRequest counted(QStringLiteral("Note"));
    counted.setPredicate(rankAtLeast2);
    // Counts n1, n4 and n5. The next count is also 3 but covers different notes, so the two agree
    // by coincidence of the data.
    EXPECT_EQ(m_context->count(counted), 3);
    counted.setIncludesPendingChanges(false);
    EXPECT_EQ(m_context->count(counted), 3); // n2, n3, n4 as stored
    counted.setFetchLimit(1);
    EXPECT_EQ(m_context->count(counted), 1);
}

TEST_F(ObjectContextTest, ToManyRelationshipsFollowTheirInverseAcrossTheFirstSave)
{
    ManagedObjectPtr book = m_context->insertObject(QStringLiteral("Notebook"));
    ManagedObjectPtr a = note(QStringLiteral("a"));
    ManagedObjectPtr b = note(QStringLiteral("b"));
    // One link is made from the notebook's side and the other from the note's side. Both must show
    // up in the notebook's list before anything is saved.
    ASSERT_TRUE(book->addObject(QStringLiteral("notes"), a));
    ASSERT_TRUE(b->setObject(QStringLiteral("notebook"), book));
    EXPECT_EQ(titles(book->objects(QStringLiteral("notes"))).size(), 2);
    // This link was set from the note, so removing it through the notebook shows that either side
    // can undo it.
    ASSERT_TRUE(book->removeObject(QStringLiteral("notes"), b));
    EXPECT_EQ(titles(book->objects(QStringLiteral("notes"))), QStringList{QStringLiteral("a")});

    // Saved together: a names the new notebook by its temporary identity until the save gives it a row.
    save(*m_context);
    EXPECT_FALSE(book->objectID().isTemporary());
    // The relationship reads as an object ID, and it must now equal the notebook's permanent one.
    // A leftover temporary ID would point to no row.
    EXPECT_EQ(a->value(QStringLiteral("notebook")).value<ManagedObjectID>(), book->objectID());
    EXPECT_EQ(a->object(QStringLiteral("notebook")), book);

    // A second context starts without the links held in memory above, so what it finds was written
    // by the save.
    auto other = ObjectContext::create(m_store);
    auto books = other->fetch(FetchRequest(QStringLiteral("Notebook")));
    ASSERT_TRUE(books && books->size() == 1);
    const QList<ManagedObjectPtr> notes = books->constFirst()->objects(QStringLiteral("notes"));
    ASSERT_EQ(titles(notes), QStringList{QStringLiteral("a")});
    EXPECT_EQ(notes.constFirst()->object(QStringLiteral("notebook")), books->constFirst());

    // An object of another context cannot be linked.
    EXPECT_FALSE(notes.constFirst()->setObject(QStringLiteral("notebook"), book));
    EXPECT_FALSE(a->setObject(QStringLiteral("notebook"), a)); // wrong entity
}

TEST_F(ObjectContextTest, DeleteRulesCascadeAndNullify)
{
    ManagedObjectPtr book = m_context->insertObject(QStringLiteral("Notebook"));
    ManagedObjectPtr inBook = note(QStringLiteral("in book"));
    ManagedObjectPtr loose = note(QStringLiteral("loose"));
    inBook->setObject(QStringLiteral("notebook"), book);
    ManagedObjectPtr attachment = m_context->insertObject(QStringLiteral("Attachment"));
    attachment->setObject(QStringLiteral("note"), inBook);
    save(*m_context);

    m_context->deleteObject(book);
    // Checks on the delete rules come after this call, so they don't depend on whether
    // deleteObject applies the rules at once.
    m_context->processPendingChanges();
    EXPECT_TRUE(inBook->isDeleted()); // cascade: Notebook.notes
    EXPECT_FALSE(loose->isDeleted());
    EXPECT_FALSE(attachment->isDeleted()); // nullify: Note.attachments
    EXPECT_FALSE(attachment->value(QStringLiteral("note")).isValid());
    save(*m_context);

    EXPECT_EQ(inBook->context(), nullptr);
    EXPECT_EQ(titles(fetchAll(*m_context, QStringLiteral("Note"))), QStringList{QStringLiteral("loose")});
    // Read through a new context to show that the cleared link reached the store.
    auto attachments = ObjectContext::create(m_store)->fetch(FetchRequest(QStringLiteral("Attachment")));
    ASSERT_TRUE(attachments && attachments->size() == 1);
    EXPECT_FALSE(attachments->constFirst()->value(QStringLiteral("note")).isValid());

    const auto history = m_store->history(std::nullopt, nullptr);
    ASSERT_TRUE(history && history->size() == 2);
    QList<HistoryChangeType> types;
    for (const auto &change : history->constLast().changes)
        types.append(change.type);
    // The last entry holds two deletions, the notebook and its note, and one update, the
    // attachment that lost its note. The loose note wasn't touched and adds nothing.
    EXPECT_EQ(types.count(HistoryChangeType::Delete), 2);
    EXPECT_EQ(types.count(HistoryChangeType::Update), 1);
}

TEST_F(ObjectContextTest, AFailedSaveKeepsEveryChange)
{
    ManagedObjectPtr stored = note(QStringLiteral("stored"));
    save(*m_context);
    stored->setValue(QStringLiteral("rank"), 4);
    ManagedObjectPtr added = note(QStringLiteral("added"));
    // Closing the store with an update and an insertion pending makes the save fail for both kinds
    // of change. Afterwards the new object must still be inserted under a temporary ID and the
    // edited rank must still read 4.
    m_store->close();
    KesErrorPtr error;
    EXPECT_FALSE(m_context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), static_cast<qint64>(platform::StoreErrorCode::NotOpen));
    EXPECT_TRUE(m_context->hasChanges());
    EXPECT_TRUE(added->isInserted());
    EXPECT_TRUE(added->objectID().isTemporary());
    EXPECT_EQ(stored->value(QStringLiteral("rank")).toInt(), 4);
    EXPECT_FALSE(m_context->fetch(FetchRequest(QStringLiteral("Note")), &error));
}

TEST_F(ObjectContextTest, PostsWhatChangedAndWhatWasSaved)
{
    ManagedObjectPtr existing = note(QStringLiteral("existing"));
    // Saved before the observers exist, so this first insertion doesn't appear in the lists they
    // fill.
    save(*m_context);
    // Both lists are declared before the observations, whose callbacks hold references to them, so
    // they are destroyed after the observations.
    QList<platform::Notification> changes;
    QList<platform::Notification> saves;
    platform::NotificationObservation changeObservation(
        ObjectContext::objectsDidChangeNotification, m_context.get(),
        [&](const platform::Notification &n) { changes.append(n); });
    platform::NotificationObservation saveObservation(
        ObjectContext::didSaveNotification, m_context.get(),
        [&](const platform::Notification &n) { saves.append(n); });
    existing->setValue(QStringLiteral("rank"), 2);
    ManagedObjectPtr added = note(QStringLiteral("added"));
    m_context->processPendingChanges();
    // An edit and an insertion on two objects are gathered into one notification.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].userInfo.value(ObjectContext::insertedObjectsKey).toList(),
              QVariantList{QVariant::fromValue(added->objectID())});
    EXPECT_EQ(changes[0].userInfo.value(ObjectContext::updatedObjectsKey).toList(),
              QVariantList{QVariant::fromValue(existing->objectID())});
    save(*m_context);
    ASSERT_EQ(saves.size(), 1);
    // By now the object has its permanent ID, so the save notification must carry that one and not
    // the temporary ID posted earlier.
    EXPECT_EQ(saves[0].userInfo.value(ObjectContext::insertedObjectsKey).toList(),
              QVariantList{QVariant::fromValue(added->objectID())});
    EXPECT_FALSE(added->objectID().isTemporary());
    save(*m_context); // nothing to save: no notice
    EXPECT_EQ(saves.size(), 1);
}

TEST_F(ObjectContextTest, MergesOtherContextsSavesWithItsOwnChangesWinning)
{
    m_context->setAutomaticallyMergesChangesFromParent(true);
    ManagedObjectPtr shared = note(QStringLiteral("shared"), 1);
    ManagedObjectPtr removed = note(QStringLiteral("removed"));
    save(*m_context);
    shared->setValue(QStringLiteral("title"), QStringLiteral("mine")); // unsaved here

    auto background = ObjectContext::create(m_store, ObjectContext::ConcurrencyType::PrivateQueue);
    // The background context is used inside this block, which has finished before the checks below
    // start. An ASSERT in the lambda leaves the lambda alone, and the test goes on.
    background->performAndWait([&] {
        auto objects = background->fetch(FetchRequest(QStringLiteral("Note")));
        ASSERT_TRUE(objects);
        for (const ManagedObjectPtr &object : *objects) {
            // The title still reads "shared" here, because the new title in m_context hasn't been
            // saved.
            if (object->value(QStringLiteral("title")) == QStringLiteral("shared")) {
                object->setValue(QStringLiteral("title"), QStringLiteral("theirs"));
                object->setValue(QStringLiteral("rank"), 8);
            } else {
                background->deleteObject(object);
            }
        }
        KesErrorPtr error;
        ASSERT_TRUE(background->save(&error)) << storetest::errorText(error);
    });

    // The merge may arrive after the background save has returned, so the test waits for a visible
    // effect of it. The deletion and the edits belong to the same save, which makes the deletion a
    // fitting signal for both.
    ASSERT_TRUE(kestest::pumpUntil([&] { return removed->context() == nullptr; }));
    // The merge works per property: rank had no local change and takes the stored 8, while the
    // title keeps its unsaved local value and remains the one changed key.
    EXPECT_EQ(shared->value(QStringLiteral("rank")).toInt(), 8);
    EXPECT_EQ(shared->value(QStringLiteral("title")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(shared->changedKeys(), QStringList{QStringLiteral("title")});
    // The row must end up with both edits, the title from here and the rank of 8 from the
    // background. Writing back the old rank of 1 would undo the other context's save.
    save(*m_context);
    auto check = ObjectContext::create(m_store)->fetch(FetchRequest(QStringLiteral("Note")));
    ASSERT_TRUE(check && check->size() == 1);
    EXPECT_EQ(check->constFirst()->value(QStringLiteral("title")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(check->constFirst()->value(QStringLiteral("rank")).toInt(), 8);
}

} // namespace
