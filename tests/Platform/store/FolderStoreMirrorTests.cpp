// The folder mirror between stores that share a folder, each a "machine" with its own store file: what
// travels, the conflict rule, refused files, pruning and catching up. Runs are driven by the test.

#include "Platform/store/linux/FolderStoreMirror.h"
#include "Platform/store/linux/FolderMirrorState.h"
#include "Platform/store/linux/FolderStoreMirrorService.h"
#include "Platform/store/linux/SyncChangeFile.h"

#include "Platform/notification/NotificationCenter.h"
#include "Platform/store/PersistentContainer.h"
#include "Platform/store/StoreMirrorEvent.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "StoreTestModel.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using platform::FolderStoreMirror;
using platform::ManagedObjectPtr;
using platform::StoreMirror;
using platform::SyncChangeFileCodec;

// Decodes UTF-8, so that a literal holding U+202E becomes that one character and not three.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the mirrors it makes, so that the test can run them.
class KeepingService : public platform::FolderStoreMirrorService {
public:
    using FolderStoreMirrorService::FolderStoreMirrorService;
    // Loading a store calls this through the base interface. The cast gets the concrete type back,
    // which the tests need to call machine() and originOfObject(); it yields null for any other
    // kind of mirror, and makeMachine checks for that.
    std::shared_ptr<StoreMirror> makeMirror(const platform::StoreMirrorOptions &options) override
    {
        last = std::dynamic_pointer_cast<FolderStoreMirror>(FolderStoreMirrorService::makeMirror(options));
        return last;
    }
    // Shares ownership with the Machine that copies it, and is replaced when the same service
    // makes another mirror.
    std::shared_ptr<FolderStoreMirror> last;
};

// One simulated computer: a container on its own store file and the mirror attached to that store.
// The unique_ptr makes it movable but not copyable, so a test can "restart" a machine by assigning
// a new one over it.
struct Machine {
    std::unique_ptr<platform::PersistentContainer> container;
    std::shared_ptr<FolderStoreMirror> mirror;

    const std::shared_ptr<platform::ObjectContext> &context() const { return container->viewContext(); }
    // Counts the store's whole history, with no starting point given. Tests compare the count
    // before and after a run: an equal count shows that the run wrote nothing to the store, which
    // comparing titles alone would not.
    qsizetype historySize() const
    {
        return container->persistentStore()->history(std::nullopt, nullptr)->size();
    }
};

// The machines of a test share m_folder and keep their store files apart by name in m_home. Each
// test gets its own pair of temporary folders, so nothing carries over. Settings are read when a
// machine is made, so a test changes m_settings before the makeMachine call it is meant for.
class FolderStoreMirrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With background runs off, work on the folder happens when a test asks for it, so the
        // order of exports and imports is fixed. The settle time of 0 lets a damaged file written
        // a moment ago be judged at once instead of being given time to finish.
        m_settings.background = false;
        m_settings.settleSeconds = 0;
    }
    // The installed service is global to the process. Putting the earlier one back keeps later
    // tests from reaching this fixture through the lambda that captured it.
    void TearDown() override { platform::StoreMirrorService::install(m_previous); }

    QString syncFolder() const { return m_folder + s("/") + FolderStoreMirror::kSubfolderName; }

    // Makes a machine, or reopens one: the same name leads to the same store file in m_home and
    // the "-sync" state file beside it, so its rows and its machine identifier come back.
    Machine makeMachine(const QString &name)
    {
        // The lambda reads m_folder each time it is called, so the folder is looked up anew and
        // not fixed when the service is made. Each machine gets a service of its own, so that
        // service->last can only be its mirror.
        auto service = std::make_shared<KeepingService>([this] { return m_folder; }, m_settings);
        // Must come before loadPersistentStores: loading is what asks the installed service for a
        // mirror. Installed later, service->last would still be empty below.
        platform::StoreMirrorService::install(service);
        Machine machine;
        machine.container =
            std::make_unique<platform::PersistentContainer>(s("Notes"), storetest::notesModel());
        platform::StoreDescription description =
            storetest::fileDescription(m_home + s("/") + name + s(".sqlite"), true);
        description.mirrorOptions = platform::StoreMirrorOptions{s("iCloud.com.harrowind.kestrix")};
        machine.container->setPersistentStoreDescription(description);
        KesErrorPtr error;
        EXPECT_TRUE(machine.container->loadPersistentStores(&error)) << storetest::errorText(error);
        machine.context()->setTransactionAuthor(s("KestrixApp"));
        machine.mirror = service->last;
        EXPECT_TRUE(machine.mirror);
        return machine;
    }

    // Runs the mirror once and then brings what it stored into the view context. One run exports
    // this machine's changes and then imports the others', so two machines that both wrote need a,
    // b and a again to agree. A failed ASSERT here ends this helper, not the test that called it.
    static void sync(Machine &machine)
    {
        KesErrorPtr error;
        ASSERT_TRUE(machine.mirror->synchronize(&error)) << storetest::errorText(error);
        merge(machine);
    }
    // A run writes imported rows to the store, not to the view context; without this step the
    // titles read afterwards could be stale. Tests that expect a run to fail call it on their own,
    // since sync() would stop at the failure.
    static void merge(Machine &machine)
    {
        KesErrorPtr error;
        ASSERT_TRUE(machine.context()->mergeChangesFromHistory(&error)) << storetest::errorText(error);
    }
    static void save(Machine &machine)
    {
        KesErrorPtr error;
        ASSERT_TRUE(machine.context()->save(&error)) << storetest::errorText(error);
    }
    // The note is not saved yet, so a caller can set more properties and store them in the same
    // save.
    static ManagedObjectPtr insertNote(Machine &machine, const QString &title)
    {
        ManagedObjectPtr note = machine.context()->insertObject(s("Note"));
        note->setValue(s("title"), title);
        return note;
    }
    // Finds this machine's copy of a row made on another one. An object belongs to its own
    // context, so the global identifier, which travels with the row, is what links the copies.
    static ManagedObjectPtr find(Machine &machine, const ManagedObjectPtr &original)
    {
        return machine.context()->objectWithGlobalIdentifier(original->entityName(),
                                                             original->globalIdentifier());
    }
    // Sorted, so that the expected lists do not depend on the order in which the store returns
    // rows: "one", "two", "three" is expected as one, three, two.
    static QStringList titles(Machine &machine)
    {
        QStringList titles;
        const std::optional<QList<ManagedObjectPtr>> notes =
            machine.context()->fetch(platform::FetchRequest(s("Note")));
        for (const ManagedObjectPtr &note : *notes)
            titles.append(note->value(s("title")).toString());
        titles.sort();
        return titles;
    }
    /// Waits until the clock has moved on, so that the next save is stamped strictly later.
    static void nextMillisecond()
    {
        // Spins instead of sleeping, so it costs at most about a millisecond. Without it two saves
        // could carry the same time, and which write is the later one would not be decided by the
        // clock.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == now) {
        }
    }
    // Hidden names are included because temporary files start with a dot; without the flag a
    // leftover would go unnoticed.
    QStringList folderNames() const { return QDir(syncFolder()).entryList(QDir::Files | QDir::Hidden); }

    QString m_home = kestest::makeTempDir();
    QString m_folder = kestest::makeTempDir();
    FolderStoreMirror::Settings m_settings;
    // Initialized when the fixture is constructed, which is before any makeMachine call replaces
    // the installed service.
    std::shared_ptr<platform::StoreMirrorService> m_previous = platform::StoreMirrorService::installed();
    platform::ScopedRecordingSystemLog m_log;
};

TEST_F(FolderStoreMirrorTest, RowsOfEveryTypeTravelWithTheirRelationships)
{
    Machine a = makeMachine(s("a"));
    Machine b = makeMachine(s("b"));
    ManagedObjectPtr notebook = a.context()->insertObject(s("Notebook"));
    notebook->setValue(s("name"), s("Work"));
    ManagedObjectPtr note = insertNote(a, s("Plan"));
    const QVariantMap extra{{s("k"), s("v")}, {s("n"), 3}};
    // The odd 123 milliseconds show whether a date loses anything below a second on the way.
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    note->setValue(s("rank"), -7);
    note->setValue(s("done"), true);
    note->setValue(s("weight"), QVariant::fromValue(*platform::DecimalNumber::fromString(u"1.25")));
    note->setValue(s("due"), due);
    // The length is given because the bytes begin with a NUL, where a plain C string would end.
    // The 0xff byte is not valid UTF-8, so the value cannot travel as plain text.
    note->setValue(s("body"), QByteArray("\x00\x01\xff", 3));
    note->setValue(s("extra"), extra);
    // Too large for 32 bits, yet below 2^53, up to which a double holds every integer exactly.
    note->setValue(s("big"), qint64(1) << 52);
    note->setObject(s("notebook"), notebook);
    save(a);

    sync(a);
    sync(b);
    const ManagedObjectPtr copy = find(b, note);
    ASSERT_TRUE(copy);
    for (const char *key : {"title", "rank", "done", "weight", "due", "body", "extra", "big"})
        EXPECT_EQ(copy->value(s(key)), note->value(s(key))) << key;
    // The relationship must lead to b's own copy of the notebook, recognized by its identifier,
    // and not just carry a name along.
    const ManagedObjectPtr copiedNotebook = copy->object(s("notebook"));
    ASSERT_TRUE(copiedNotebook);
    EXPECT_EQ(copiedNotebook->globalIdentifier(), notebook->globalIdentifier());
    EXPECT_EQ(copiedNotebook->value(s("name")), s("Work"));

    // Only the fixed names are left in the folder: no temporary file.
    for (const QString &name : folderNames())
        EXPECT_TRUE(SyncChangeFileCodec::parseChangeFileName(name, nullptr, nullptr) ||
                    SyncChangeFileCodec::parsePeerFileName(name, nullptr) ||
                    SyncChangeFileCodec::parseNameFileName(name, nullptr))
            << name.toStdString();

    // The same files again change nothing; nor does reading them all anew from a forgotten state.
    const qsizetype history = b.historySize();
    sync(b);
    EXPECT_EQ(b.historySize(), history);
    // The store is closed before its state file is deleted. The rows stay in b.sqlite; what is
    // lost is the record of which files were read, so the next run reads them all again and has to
    // find that the rows already hold those writes.
    b.container->removePersistentStores();
    b.mirror.reset();
    QFile::remove(m_home + s("/b.sqlite-sync"));
    b = makeMachine(s("b"));
    sync(b);
    EXPECT_EQ(b.historySize(), history);
    EXPECT_EQ(titles(b), QStringList{s("Plan")});
}

// Each machine leaves the name it gives itself in a file of its own, which older versions never open
// (they read only the change and peer names); a row's origin is the machine of its newest write, named
// by that file when it is sound.
TEST_F(FolderStoreMirrorTest, ARowsOriginIsTheMachineThatWroteItByTheNameItGivesItself)
{
    // Each machine keeps the name that was set when it was made, so changing the setting between
    // the two calls gives a "laptop" and b "desk".
    m_settings.machineName = s("laptop");
    Machine a = makeMachine(s("a"));
    m_settings.machineName = s("desk");
    Machine b = makeMachine(s("b"));
    ManagedObjectPtr edited = insertNote(a, s("Plan"));
    ManagedObjectPtr kept = insertNote(a, s("Other"));
    save(a);
    sync(a);
    sync(b);
    const QString machineA = a.mirror->machine();
    EXPECT_EQ(b.mirror->originOfObject(s("Note"), edited->globalIdentifier()),
              (StoreMirror::Origin{machineA, s("laptop")}));
    // The container must give the same answer as its mirror.
    EXPECT_EQ(b.container->mirrorOriginOfObject(s("Note"), edited->globalIdentifier()),
              (StoreMirror::Origin{machineA, s("laptop")}));
    EXPECT_FALSE(b.mirror->originOfObject(s("Note"), s("unknown-row")));

    const QString nameFile = SyncChangeFileCodec::nameFileName(machineA);
    EXPECT_EQ(nameFile, machineA + s(".kxname"));
    EXPECT_TRUE(folderNames().contains(nameFile));
    EXPECT_FALSE(SyncChangeFileCodec::parseChangeFileName(nameFile, nullptr, nullptr));
    EXPECT_FALSE(SyncChangeFileCodec::parsePeerFileName(nameFile, nullptr));

    // b edits the row later: b wrote it last.
    nextMillisecond();
    find(b, edited)->setValue(s("title"), s("Plan B"));
    save(b);
    sync(b);
    EXPECT_EQ(b.mirror->originOfObject(s("Note"), edited->globalIdentifier()),
              (StoreMirror::Origin{b.mirror->machine(), s("desk")}));

    // A name that could disguise the question, or a file that is no sound name file of that machine,
    // names nobody; the machine is still known, and the runs go on.
    const auto frame = [](const QByteArray &payload) {
        // A frame is a marker line, the hex SHA-256 of the payload on a line of its own, then the
        // payload. Computing a correct digest means a bad name is refused for its content and not
        // for damage.
        return QByteArray("KXSYNC1\n") +
               QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() + '\n' + payload;
    };
    // The name goes into the JSON as it stands, so "lap\\ntop" puts an escape there that becomes a
    // line break only when the JSON is parsed.
    const auto nameJson = [&](const QByteArray &machine, const QByteArray &name, const QByteArray &more) {
        return frame("{\"format\":1,\"kind\":\"name\",\"machine\":\"" + machine + "\",\"name\":\"" + name +
                     "\"" + more + "}");
    };
    const QByteArray m = machineA.toUtf8();
    // The "damaged digest" case swaps "laptop" for "lapdog" after framing: the length and the JSON
    // stay valid and just the digest no longer matches.
    const QList<std::pair<const char *, QByteArray>> bad{
        {"a bidirectional override", nameJson(m, "lap\u202etop", "")},
        {"a line break", nameJson(m, "lap\\ntop", "")},
        {"only spaces", nameJson(m, "   ", "")},
        {"an unknown key", nameJson(m, "laptop", ",\"extra\":1")},
        {"another machine's", nameJson(QByteArray(32, 'f'), "laptop", "")},
        {"a damaged digest", nameJson(m, "laptop", "").replace("laptop", "lapdog")},
        {"no frame", QByteArray("laptop")},
    };
    for (const auto &[name, data] : bad) {
        SCOPED_TRACE(name);
        QFile file(syncFolder() + s("/") + nameFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();
        // Asked before b runs again, so the name must be read from the folder at the time of the
        // question. It asks about "kept" because a is still its last writer; "edited" belongs to b
        // by now.
        EXPECT_EQ(b.mirror->originOfObject(s("Note"), kept->globalIdentifier()),
                  (StoreMirror::Origin{machineA, QString()}));
        // sync() asserts success: a bad name file must not fail the run, whereas a bad change file
        // makes it a partial failure.
        sync(b);
    }
    // What a machine writes is always sound: the name is cut and cleaned.
    const std::optional<platform::SyncNameFile> written = SyncChangeFileCodec::decodeNameFile(
        SyncChangeFileCodec::encodeNameFile({machineA, s("lap\u202etop\n") + QString(300, u'x')}), nullptr);
    ASSERT_TRUE(written);
    // The override and the line break each become a space, so "lap top " takes 8 characters; 247
    // of the 300 x's fill the rest up to 255.
    EXPECT_EQ(written->name, s("lap top ") + QString(247, u'x'));
    // The next run of a puts its own name back.
    sync(a);
    EXPECT_EQ(b.mirror->originOfObject(s("Note"), kept->globalIdentifier()),
              (StoreMirror::Origin{machineA, s("laptop")}));
}

TEST_F(FolderStoreMirrorTest, TheLaterWriteWinsPerPropertyAndDeletionsWinOverOlderWrites)
{
    struct Case {
        const char *name;
        /// Who writes first; the other writes a moment later. "d" deletes instead of writing.
        const char *first;
        const char *second;
        QStringList expected; // the titles both machines end with
    };
    // In each case both writes are made before either machine hears of the other's, so time alone
    // must decide. In the last row b updates a note it does not know to be deleted, and the later
    // update wins.
    const QList<Case> cases{
        {"update then a later update", "a", "b", {s("by b")}},
        {"the other order", "b", "a", {s("by a")}},
        {"an update then a later deletion", "b", "d", {}},
        {"a deletion then a later update brings the row back", "d", "b", {s("by b")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with an empty folder and new stores. The machines of the case before
        // are gone already, as they live inside the loop body.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        QDir(m_home).removeRecursively();
        QDir().mkpath(m_home);
        Machine a = makeMachine(s("a"));
        Machine b = makeMachine(s("b"));
        ManagedObjectPtr original = insertNote(a, s("start"));
        original->setValue(s("rank"), 1);
        save(a);
        sync(a);
        sync(b);
        ASSERT_TRUE(find(b, original));

        // "d" deletes on machine a, so a deletion is always paired with a write by b. Nothing is
        // synchronized here; the change is just saved in that machine's store.
        const auto act = [&](const char *who) {
            if (QByteArray(who) == "d") {
                a.context()->deleteObject(find(a, original));
                save(a);
                return;
            }
            Machine &machine = QByteArray(who) == "a" ? a : b;
            find(machine, original)->setValue(s("title"), s("by ") + s(who));
            save(machine);
        };
        act(c.first);
        nextMillisecond();
        act(c.second);
        // A property only one side wrote survives the other's write of another property.
        sync(a);
        // This run exports b's write and imports a's. Machine a exported before b's write was in
        // the folder, so it needs the second run below to see it.
        sync(b);
        sync(a);
        EXPECT_EQ(titles(a), c.expected);
        EXPECT_EQ(titles(b), c.expected);
        if (!c.expected.isEmpty()) {
            // The rank was written once, at creation, and later writes touch the title alone, so
            // it must still be 1. In the last case this also shows that a row brought back is
            // whole: b's update sent a title, yet a gets the rank back too.
            EXPECT_EQ(find(a, original)->value(s("rank")), 1);
        }
    }
}

TEST_F(FolderStoreMirrorTest, AWriteBetweenExportAndImportIsNotOverwritten)
{
    Machine a = makeMachine(s("a"));
    Machine b = makeMachine(s("b"));
    ManagedObjectPtr note = insertNote(a, s("start"));
    save(a);
    sync(a);
    sync(b);
    // This title is in the folder before b writes anything more, but b does not read it until the
    // import half of its next run.
    find(a, note)->setValue(s("title"), s("remote"));
    save(a);
    sync(a);
    nextMillisecond();

    // b's program saves a new title right after b's export run, before its import of a's older title.
    find(b, note)->setValue(s("rank"), 2);
    // The new rank gives b's run something to export, and with it the export event that the
    // observer waits for.
    save(b);
    bool edited = false;
    // The observer is called while synchronize() is still running, which is how the test gets a
    // save in between the two halves of one run.
    platform::NotificationObservation observation(
        platform::PersistentContainer::eventChangedNotification, b.container.get(),
        [&](const platform::Notification &notification) {
            const auto event = notification.userInfo.value(platform::PersistentContainer::eventUserInfoKey)
                                   .value<platform::StoreMirrorEvent>();
            // Waits for an export that has ended, as an event without an end date is still under
            // way. The flag limits this to one edit, because later runs report exports too.
            if (edited || event.type != platform::StoreMirrorEvent::Type::Export || !event.endDate.isValid())
                return;
            edited = true;
            find(b, note)->setValue(s("title"), s("local"));
            save(b);
        });
    sync(b);
    // Without this check the test could pass or fail for the wrong reason if the event had not
    // come and no title had been saved in between.
    ASSERT_TRUE(edited);
    // "local" was saved after the first run's export, so it takes this second run to put it in the
    // folder, and then one of a's to import it.
    sync(b);
    sync(a);
    EXPECT_EQ(titles(b), QStringList{s("local")});
    EXPECT_EQ(titles(a), QStringList{s("local")});
}

// Wraps a payload in the marker line and its correct digest, so that the cases below get past the
// digest check and are judged by their content.
QByteArray framed(const QByteArray &payload)
{
    return "KXSYNC1\n" + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() + "\n" +
           payload;
}

TEST_F(FolderStoreMirrorTest, RefusesBadFilesWithoutHarmAndRetriesThem)
{
    Machine a = makeMachine(s("a"));
    Machine b = makeMachine(s("b"));
    insertNote(a, s("good"));
    save(a);
    sync(a);
    const QString aFile = SyncChangeFileCodec::changeFileName(a.mirror->machine(), 1, true);
    // The bytes of a's own valid change file, used below as the contents of a file that carries
    // another machine's name.
    const QByteArray good = [&] {
        QFile file(syncFolder() + s("/") + aFile);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    ASSERT_FALSE(good.isEmpty());

    // A well-formed identifier of 32 hex digits that belongs to neither machine, so b sees the
    // file as coming from a third one.
    const QString stranger = s("ffffffffffffffffffffffffffffffff");
    const QString name = SyncChangeFileCodec::changeFileName(stranger, 1);
    // Builds a change file that is sound apart from the records passed in, so a refusal can be
    // traced to them. The machine and sequence inside match the file name, which the codec builds
    // from the same two values.
    const auto payload = [&](const char *records) {
        return framed(QByteArray(R"({"format":1,"kind":"changes","machine":")") + stranger.toLatin1() +
                      R"(","sequence":1,"created":1,"records":)" + records + "}");
    };
    // The last element of the triple is the value: when this record is finally accepted, b gets a
    // note titled "x".
    const QByteArray note =
        R"({"e":"Note","id":"n1","v":{"title":[5,"ffffffffffffffffffffffffffffffff","x"]}})";
    QByteArray goodStranger = payload("[" + note + "]");
    struct Case {
        const char *name;
        QByteArray contents;
    };
    // "Truncated" and "wrong digest" are altered after framing, so their digest fails. The records
    // and extra-field cases carry a correct digest and have to be caught by reading them. In the
    // garbage case the literal is split because \x7f would otherwise take the E as a further hex
    // digit; the length 12 is that byte plus 11 characters.
    const QList<Case> cases{
        {"garbage", QByteArray("\x7f"
                               "ELF garbage",
                               12)},
        {"truncated", goodStranger.left(goodStranger.size() - 10)},
        {"wrong digest", QByteArray(goodStranger).replace("\"x\"", "\"y\"")},
        {"unknown entity", payload(R"([{"e":"Secret","id":"n1","v":{}}])")},
        {"unknown attribute",
         payload(R"([{"e":"Note","id":"n1","v":{"password":[5,"ffffffffffffffffffffffffffffffff","x"]}}])")},
        {"wrong type",
         payload(R"([{"e":"Note","id":"n1","v":{"rank":[5,"ffffffffffffffffffffffffffffffff","x"]}}])")},
        {"too deep",
         payload(
             R"([{"e":"Note","id":"n1","v":{"title":[5,"ffffffffffffffffffffffffffffffff",[[["x"]]]]}}])")},
        {"a path as identifier", payload(R"([{"e":"Note","id":"../../etc","v":{}}])")},
        {"a number beyond any integer",
         payload(R"([{"e":"Note","id":"n1","v":{"rank":[5,"ffffffffffffffffffffffffffffffff",3.9e97]}}])")},
        {"extra field",
         framed(QByteArray(R"({"format":1,"kind":"changes","machine":")") + stranger.toLatin1() +
                R"(","sequence":1,"created":1,"records":[],"run":"rm -rf"})")},
        {"newer format", framed(QByteArray(R"({"format":2,"kind":"changes","machine":")") +
                                stranger.toLatin1() + R"(","sequence":1,"created":1,"records":[]})")},
        {"another machine's file under this name", good},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(syncFolder() + s("/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();
        const qsizetype history = b.historySize();
        KesErrorPtr error;
        // One bad file makes the run return false although the rest of its work is done. The error
        // is then PartialFailure, and its map names each refused file with its own error.
        EXPECT_FALSE(b.mirror->synchronize(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), StoreMirror::errorDomain);
        EXPECT_EQ(error->code(), StoreMirror::PartialFailure);
        EXPECT_TRUE(error->userInfo().value(StoreMirror::partialErrorsByItemKey).toMap().contains(name));
        merge(b);
        // The good machine's file came in the first time round; the refused one wrote nothing.
        EXPECT_EQ(titles(b), QStringList{s("good")});
        // The first round may add one entry, for a's good file. After that a refused file must not
        // leave even an empty transaction behind.
        EXPECT_LE(b.historySize(), history + 1);
    }

    // A link in place of a file is not followed, even to a good file.
    QFile::remove(syncFolder() + s("/") + name);
    // The target lies outside the sync folder and holds valid contents, so being a link is the
    // sole reason to refuse it.
    const QString target = m_home + s("/outside.kxchange");
    QFile outside(target);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(goodStranger);
    outside.close();
    ASSERT_TRUE(QFile::link(target, syncFolder() + s("/") + name));
    EXPECT_FALSE(b.mirror->synchronize(nullptr));
    merge(b);
    EXPECT_EQ(titles(b), QStringList{s("good")});

    // Once the file is whole, the next run takes it.
    QFile::remove(syncFolder() + s("/") + name);
    // The link was removed first, as opening the same name for writing would have written through
    // it to the target. The name and sequence are those refused before: a refusal must not mark
    // the file as read, or this one would be skipped.
    QFile whole(syncFolder() + s("/") + name);
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    whole.write(goodStranger);
    whole.close();
    sync(b);
    EXPECT_EQ(titles(b), (QStringList{s("good"), s("x")}));
}

TEST_F(FolderStoreMirrorTest, PruningKeepsWhatAPeerHasNotSeen)
{
    // With no minimum age a file may be pruned as soon as every known peer has read it, so what
    // stays in the folder depends on b's progress and not on time.
    m_settings.pruneHorizonSeconds = 0;
    Machine a = makeMachine(s("a"));
    Machine b = makeMachine(s("b"));
    sync(b); // b's peer file: it has seen nothing of a yet
    insertNote(a, s("one"));
    save(a);
    sync(a);
    sync(b);
    insertNote(a, s("two"));
    save(a);
    sync(a);
    insertNote(a, s("three"));
    save(a);
    sync(a);
    // This run has nothing new to export. What is still there afterwards is being held for b, and
    // not merely waiting for a's next chance to prune.
    sync(a);
    QStringList aFiles;
    // The folder also holds peer and name files and could hold b's change files, so each name is
    // parsed and just those of a's change files are counted.
    for (const QString &name : folderNames()) {
        QString machine;
        qint64 sequence = 0;
        if (SyncChangeFileCodec::parseChangeFileName(name, &machine, &sequence) &&
            machine == a.mirror->machine())
            aFiles.append(QString::number(sequence));
    }
    // b imported the first file; the second and third wait for it.
    EXPECT_EQ(aFiles, (QStringList{s("2"), s("3")}));
    // a's history is pruned up to what it exported.
    EXPECT_LE(a.historySize(), 1);

    // Reading the two waiting files also moves b's peer file forward. That is what allows a's next
    // run to delete them.
    sync(b);
    EXPECT_EQ(titles(b), (QStringList{s("one"), s("three"), s("two")}));
    sync(a);
    aFiles.clear();
    for (const QString &name : folderNames()) {
        QString machine;
        if (SyncChangeFileCodec::parseChangeFileName(name, &machine, nullptr) &&
            machine == a.mirror->machine())
            aFiles.append(name);
    }
    EXPECT_TRUE(aFiles.isEmpty()) << aFiles.join(s(", ")).toStdString();
}

TEST_F(FolderStoreMirrorTest, AMachineThatMissedPrunedFilesCatchesUpFromASnapshot)
{
    // Files can be pruned at once, and with no peer file in the folder there is nobody to keep
    // them for.
    m_settings.pruneHorizonSeconds = 0;
    Machine a = makeMachine(s("a"));
    insertNote(a, s("early"));
    save(a);
    sync(a);
    insertNote(a, s("later"));
    save(a);
    sync(a);
    sync(a); // alone: nothing holds its files back

    Machine b = makeMachine(s("b"));
    sync(b);
    // Both change files are gone, so b has nothing to import yet. Its run still matters: it leaves
    // the peer file by which a learns that b exists and how far it has read.
    EXPECT_TRUE(titles(b).isEmpty());
    sync(a); // sees b lag behind what it pruned: writes a snapshot
    sync(b);
    // The snapshot brings both notes at once, including the one from the first file, which b can
    // no longer read.
    EXPECT_EQ(titles(b), (QStringList{s("early"), s("later")}));
    // After a snapshot b must carry on with ordinary change files from the right place, neither
    // skipping the next one nor waiting for those that were pruned.
    insertNote(a, s("after"));
    save(a);
    sync(a);
    sync(b);
    EXPECT_EQ(titles(b), (QStringList{s("after"), s("early"), s("later")}));
}

// A file or folder somebody else could have written is refused for good, whatever it holds.
TEST_F(FolderStoreMirrorTest, RefusesFilesOfOtherUsersAndFoldersOthersCanWrite)
{
    // Giving a file to another user needs privileges an ordinary test run does not have, so the
    // test is skipped there instead of failing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    // The expected messages below spell this number out, so the two must change together.
    constexpr uid_t kNobody = 65534;
    // Refused at once, with no waiting for the file to settle.
    m_settings.settleSeconds = 3600;
    Machine a = makeMachine(s("a"));
    Machine b = makeMachine(s("b"));
    const QString stranger = s("ffffffffffffffffffffffffffffffff");
    const QString name = SyncChangeFileCodec::changeFileName(stranger, 1);
    const QString path = syncFolder() + s("/") + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The frame, digest and record are all valid, so the file's owner is the one thing that can
    // get it refused.
    file.write(framed(QByteArray(R"({"format":1,"kind":"changes","machine":")") + stranger.toLatin1() +
                      R"(","sequence":1,"created":1,"records":[{"e":"Note","id":"n1","v":{"title":[5,")" +
                      stranger.toLatin1() + R"(","planted"]}}]})"));
    file.close();
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);

    // The second run must refuse the file in the same way: a refusal is neither remembered as
    // having read the file nor lifted by trying again.
    for (int run = 0; run < 2; ++run) {
        KesErrorPtr error;
        EXPECT_FALSE(b.mirror->synchronize(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), StoreMirror::PartialFailure);
        // The run's own error says just PartialFailure; the reason is in the error stored under
        // the file's name.
        const KesErrorPtr item = error->userInfo()
                                     .value(StoreMirror::partialErrorsByItemKey)
                                     .toMap()
                                     .value(name)
                                     .value<KesErrorPtr>();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->code(), StoreMirror::PermissionDenied);
        EXPECT_EQ(item->localizedDescription(),
                  s("Refused a sync file: ") + path + s(" is owned by another user (uid 65534)"));
        merge(b);
        EXPECT_EQ(titles(b), QStringList{});
    }
    // The same file of this user's own is taken.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()), 0);
    // A whole file needs no settling, so it is taken at once even though the settle time is an
    // hour.
    sync(b);
    EXPECT_EQ(titles(b), QStringList{s("planted")});

    // Folders others can write into: nothing is read from them or written to them.
    insertNote(a, s("kept"));
    save(a);
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray subfolder = QFile::encodeName(syncFolder());
    struct Case {
        const char *name;
        std::function<void()> spoil;
        QString description;
    };
    // Each entry breaks one thing about one of the two folders. In chown, -1 leaves that id as it
    // is. The mode 01777 has the sticky bit, which keeps others from removing files but still lets
    // them add some, so it is refused as well. The mode 0770 is refused here because the group is
    // not the user's own.
    const QList<Case> cases{
        {"a world-writable sync folder", [&] { ::chmod(folder.constData(), 0777); },
         s("Refused the sync folder ") + m_folder + s(": it can be written by other users")},
        {"a sync folder its group can write",
         [&] {
             ::chmod(folder.constData(), 0770);
             ::chown(folder.constData(), -1, kNobody);
         },
         s("Refused the sync folder ") + m_folder + s(": it can be written by other users")},
        {"a world-writable kestrix-sync", [&] { ::chmod(subfolder.constData(), 01777); },
         s("Refused the sync folder ") + syncFolder() + s(": it can be written by other users")},
        {"a kestrix-sync of another user", [&] { ::chown(subfolder.constData(), kNobody, -1); },
         s("Refused the sync folder ") + syncFolder() + s(": it is owned by another user (uid 65534)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are put right before each case, since the damage done by the case before is
        // still there. Otherwise the message could be about the wrong folder.
        ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
        ASSERT_EQ(::chown(folder.constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(subfolder.constData(), 0700), 0);
        ASSERT_EQ(::chown(subfolder.constData(), ::geteuid(), ::getegid()), 0);
        c.spoil();
        // Taken after the damage and before the run. Machine a has "kept" waiting to be exported,
        // so an export that went ahead would show up as a new name.
        const QStringList before = folderNames();
        KesErrorPtr error;
        EXPECT_FALSE(a.mirror->synchronize(&error));
        ASSERT_TRUE(error);
        // A refused folder fails the whole run with this code, unlike a refused file, which is
        // reported as one item of a PartialFailure.
        EXPECT_EQ(error->code(), StoreMirror::PermissionDenied);
        EXPECT_EQ(error->localizedDescription(), c.description);
        EXPECT_EQ(folderNames(), before);
    }
    // The user's own private group may write: the folder is the user's alone again.
    ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
    // The mode is the same 0770 that was refused above; the group alone makes the difference.
    ASSERT_EQ(::chown(folder.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(subfolder.constData(), 0700), 0);
    ASSERT_EQ(::chown(subfolder.constData(), ::geteuid(), ::getegid()), 0);
    // "kept" reaches the folder only now: the refused runs must have left it waiting, not counted
    // it as exported.
    sync(a);
    sync(b);
    EXPECT_EQ(titles(b), (QStringList{s("kept"), s("planted")}));
}

// What a kill mid-write leaves: a temporary file, or a renamed file whose next number was never recorded.
TEST_F(FolderStoreMirrorTest, AKillMidWriteLeavesNothingThatLaterRunsMisread)
{
    Machine a = makeMachine(s("a"));
    Machine b = makeMachine(s("b"));
    insertNote(a, s("first"));
    save(a);
    sync(a);
    const QString first = SyncChangeFileCodec::changeFileName(a.mirror->machine(), 1, true);
    ASSERT_TRUE(folderNames().contains(first)) << folderNames().join(s(" ")).toStdString();
    // Kept so that the file can be compared byte for byte after the simulated crash.
    const QByteArray firstBytes = [&] {
        QFile file(syncFolder() + s("/") + first);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    {
        // The kill came after the rename of file 1 and before its next number was recorded.
        KesErrorPtr error;
        // Opens a's state file directly, by the store's identifier, beside the mirror that uses
        // it. The block closes it again before the next run.
        const std::unique_ptr<platform::FolderMirrorState> state = platform::FolderMirrorState::open(
            m_home + s("/a.sqlite-sync"), a.container->persistentStore()->identifier(), &error);
        ASSERT_TRUE(state) << storetest::errorText(error);
        // Sets the next number back to 1 although file 1 is in the folder, which is the state a
        // kill at that point leaves.
        ASSERT_TRUE(state->setNextSequence(1, &error)) << storetest::errorText(error);
    }
    insertNote(a, s("second"));
    save(a);
    sync(a);
    // The run must see that number 1 is taken and move on to 2. Writing over file 1 would cost b
    // the note "first", which it has not read yet.
    const QString second = SyncChangeFileCodec::changeFileName(a.mirror->machine(), 2);
    EXPECT_TRUE(folderNames().contains(second)) << folderNames().join(s(" ")).toStdString();
    QFile file(syncFolder() + s("/") + first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), firstBytes);
    sync(b);
    EXPECT_EQ(titles(b), (QStringList{s("first"), s("second")}));

    // Temporary files of this machine's cut-short writes go at its next start; another machine's
    // may be a write under way.
    const QString machine = a.mirror->machine();
    // A temporary name is a dot, the final name, eight hex digits and ".tmp". Both kinds of file
    // that a writes are covered, change file and peer file.
    const QString own = s(".") + SyncChangeFileCodec::changeFileName(machine, 3) + s(".0badf00d.tmp");
    const QString ownPeer = s(".") + SyncChangeFileCodec::peerFileName(machine) + s(".12345678.tmp");
    const QString others =
        s(".") + SyncChangeFileCodec::changeFileName(b.mirror->machine(), 9) + s(".0badf00d.tmp");
    // The machine is shut down before the leftovers are written, because the clean-up belongs to
    // the start of a mirror and not to its runs.
    a.container.reset();
    a.mirror.reset();
    for (const QString &name : {own, ownPeer, others}) {
        QFile leftover(syncFolder() + s("/") + name);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("KXSYNC1\n");
    }
    Machine again = makeMachine(s("a"));
    // The identifier must survive the restart: it is how the machine tells its own leftovers from
    // those of others.
    ASSERT_EQ(again.mirror->machine(), machine);
    EXPECT_FALSE(folderNames().contains(own));
    EXPECT_FALSE(folderNames().contains(ownPeer));
    EXPECT_TRUE(folderNames().contains(others));
    // Clearing up the leftovers must not touch the store's rows.
    EXPECT_EQ(titles(again), (QStringList{s("first"), s("second")}));
}

TEST_F(FolderStoreMirrorTest, ReportsFolderFailuresByTheirCodes)
{
    QList<platform::StoreMirrorEvent> events;
    // No container is given as the sender, since the setup event is sent while makeMachine is
    // still loading the store and the test has no container to name yet.
    platform::NotificationObservation observation(
        platform::PersistentContainer::eventChangedNotification, nullptr,
        [&](const platform::Notification &n) {
            const auto event = n.userInfo.value(platform::PersistentContainer::eventUserInfoKey)
                                   .value<platform::StoreMirrorEvent>();
            // An event without an end date reports a start; collecting just the finished ones
            // makes succeeded and error meaningful.
            if (event.endDate.isValid())
                events.append(event);
        });
    const QString folder = m_folder;
    m_folder.clear();
    // The store itself must load without a folder, as makeMachine expects it to. The failure comes
    // as a setup event, so the program stays usable while synchronizing does not work.
    Machine unset = makeMachine(s("unset"));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().type, platform::StoreMirrorEvent::Type::Setup);
    EXPECT_FALSE(events.last().succeeded);
    EXPECT_EQ(events.last().error->code(), StoreMirror::FolderNotSet);

    // A path that is set but does not exist has a code of its own, so "not chosen yet" and "not
    // there now" can be told apart.
    m_folder = folder + s("/unmounted");
    events.clear();
    Machine missing = makeMachine(s("missing"));
    KesErrorPtr error;
    EXPECT_FALSE(missing.mirror->synchronize(&error));
    EXPECT_EQ(error->code(), StoreMirror::FolderUnavailable);
    // Loading and the run together must report at least three finished events; the list was
    // cleared just before the machine was made.
    ASSERT_GE(events.size(), 3);
    EXPECT_FALSE(events.last().succeeded);

    // Back again: the next runs report success, which clears the failure.
    ASSERT_TRUE(QDir().mkpath(m_folder));
    events.clear();
    // The same mirror recovers once the folder exists; the machine does not have to be made again.
    EXPECT_TRUE(missing.mirror->synchronize(&error)) << storetest::errorText(error);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_TRUE(events.last().succeeded);
    // These call the mapping from errno directly, with no folder involved: a full disk, a refused
    // access and any other device error each have to keep a code of their own.
    EXPECT_EQ(SyncChangeFileCodec::errorForErrno(ENOSPC, s("w"))->code(), StoreMirror::StorageFull);
    EXPECT_EQ(SyncChangeFileCodec::errorForErrno(EACCES, s("w"))->code(), StoreMirror::PermissionDenied);
    EXPECT_EQ(SyncChangeFileCodec::errorForErrno(EIO, s("w"))->code(), StoreMirror::InputOutputFailure);
}

} // namespace
