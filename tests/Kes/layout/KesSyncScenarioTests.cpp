// Two machines, each with the program's store, layout store and folder mirror over one shared folder:
// what a user does on one reaches the other, and what sync makes inconsistent the layout repairs mend
// the same way on both.

#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/layout/KesLayoutRepairs.h"
#include "Kes/layout/KesLayoutStore.h"
#include "Kes/layout/KesSyncUpdateCoordinator.h"
#include "Kes/shell/core/KesStoreModel.h"
#include "Kes/shell/core/KesdOptionValue.h"
#include "Platform/store/PersistentContainer.h"
#include "Platform/store/StoreMirror.h"
#include "Platform/store/linux/FolderStoreMirror.h"
#include "Platform/store/linux/FolderStoreMirrorService.h"
#include "Platform/store/linux/SyncChangeFile.h"
#include "XVKit/XVStringUtils.h"
#include "../shell/core/KesStoreTestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

using Item = std::shared_ptr<KesdLayoutItem>;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList ids(const QList<Item> &rows)
{
    QStringList identifiers;
    // Each row is dereferenced, so the list must not hold null rows.
    for (const Item &row : rows)
        identifiers.append(row->identifier());
    return identifiers;
}

// Remembers the mirror it makes, because the container asks the service for it during loading and
// the tests need the same object to start runs by hand.
class KeepingService : public platform::FolderStoreMirrorService {
public:
    using FolderStoreMirrorService::FolderStoreMirrorService;
    std::shared_ptr<platform::StoreMirror> makeMirror(const platform::StoreMirrorOptions &options) override
    {
        // Overwritten at each call, so one service can stand for one machine only; makeMachine
        // creates a new one each time. The cast gives null for a mirror of another kind, which
        // makeMachine checks.
        last = std::dynamic_pointer_cast<platform::FolderStoreMirror>(
            FolderStoreMirrorService::makeMirror(options));
        return last;
    }
    std::shared_ptr<platform::FolderStoreMirror> last;
};

// Everything one machine needs, held by shared pointers, so copies of a Machine refer to the same
// store. Its helpers work on the layout store's context.
struct Machine {
    std::shared_ptr<KesCoreDataManager> manager;
    std::shared_ptr<KesLayoutStore> layout;
    std::shared_ptr<platform::FolderStoreMirror> mirror;

    std::shared_ptr<platform::ObjectContext> context() const { return layout->managedObjectContext(); }
    Item row(const char *identifier) const { return layout->layoutItemWithIdentifier(s(identifier)); }
    void save() const
    {
        KesErrorPtr error;
        ASSERT_TRUE(layout->save(&error)) << (error ? error->description().toStdString() : "");
    }
    void sync() const
    {
        KesErrorPtr error;
        // Two steps: the mirror exchanges changes between the store and the shared folder, then
        // the context takes up what the store's history gained. Without the second, rows already
        // loaded could still show their old values.
        ASSERT_TRUE(mirror->synchronize(&error)) << (error ? error->description().toStdString() : "");
        ASSERT_TRUE(context()->mergeChangesFromHistory(&error));
    }
    /// Every row, as "identifier parent provider canonical trashed", sorted: what must agree.
    QStringList state() const
    {
        // Sort keys, names and option values are left out, so equal states do not prove those
        // equal; tests that care check them separately.
        QStringList lines;
        const auto rows = context()->fetchObjects<KesdLayoutItem>(platform::FetchRequest(s("LayoutItem")));
        for (const auto &row : *rows) {
            lines.append(QStringList{row->identifier(), row->parent() ? row->parent()->identifier() : s("-"),
                                     row->providerIdentifier(), row->canonical() ? s("c") : s("n"),
                                     row->trashedAt().isValid() ? s("trashed") : s("live")}
                             .join(QLatin1Char(' ')));
        }
        // The fetch asks for no order, so the lines are sorted to make two machines comparable.
        lines.sort();
        return lines;
    }
};

// Runs both machines in one process over one folder. A test changes rows, saves, and then decides
// itself which machine syncs when.
class KesSyncScenarioTest : public KesStoreTest {
protected:
    void SetUp() override
    {
        KesStoreTest::SetUp();
        // Runs happen when a test calls for them, and with no settle time a file written by one
        // machine can be taken by the other's very next run.
        m_settings.background = false;
        m_settings.settleSeconds = 0;
    }
    void TearDown() override
    {
        // The installed service is shared by the whole process and makeMachine replaces it, so the
        // one found at the start is put back before the base fixture goes.
        platform::StoreMirrorService::install(m_previous);
        KesStoreTest::TearDown();
    }

    Machine makeMachine(const char *name)
    {
        auto service = std::make_shared<KeepingService>([this] { return m_folder; }, m_settings);
        // Must come before the stores are loaded: loading makes the mirror through the installed
        // service, and only then is the service's last mirror set.
        platform::StoreMirrorService::install(service);
        auto container = std::make_shared<platform::PersistentContainer>(
            s("Kestrix"), KesStoreModel::modelNamed(s("Kestrix")));
        // The name decides the file, so a second machine with the same name opens the same store
        // again. The offline test relies on this.
        platform::StoreDescription description =
            platform::StoreDescription::file(m_home + s("/") + s(name) + s(".sqlite"));
        description.remoteChangeNotifications = true;
        description.mirrorOptions = platform::StoreMirrorOptions{s("iCloud.com.harrowind.kestrix")};
        container->setPersistentStoreDescription(description);
        KesErrorPtr error;
        EXPECT_TRUE(container->loadPersistentStores(&error)) << text(error);
        // The container is built here and not by the manager, so the author for the program's own
        // transactions is set here as well.
        container->viewContext()->setTransactionAuthor(KesCoreDataManager::kTransactionAuthor);
        Machine machine;
        machine.manager = std::make_shared<KesCoreDataManager>(s("Kestrix"));
        // The prepared container is handed over before the layout store is built, so the layout
        // store works on the mirrored store.
        machine.manager->setContainer(container);
        machine.layout = std::make_shared<KesLayoutStore>(machine.manager);
        machine.mirror = service->last;
        EXPECT_TRUE(machine.mirror);
        return machine;
    }

    static Item addRow(const Machine &machine, KesLayoutItemKind kind, const char *identifier,
                       const char *sortKey, const Item &parent = nullptr)
    {
        Item row = machine.layout->insertLayoutItem();
        row->setIdentifier(s(identifier));
        row->setKind(KesLayoutItemKindValue(kind));
        // Unlike the parent, the key is not optional here: the text is parsed and dereferenced at
        // once.
        row->setSortKey(*platform::DecimalNumber::fromString(s(sortKey)));
        row->setParent(parent);
        row->setEnabled(true);
        return row;
    }
    static Item addAction(const Machine &machine, const char *identifier, const char *provider,
                          const char *sortKey)
    {
        Item row = addRow(machine, KesLayoutItemKind::Action, identifier, sortKey);
        row->setProviderIdentifier(s(provider));
        row->setCanonical(true);
        return row;
    }
    /// Both ways until neither has anything new.
    static void syncAll(Machine &a, Machine &b)
    {
        // The first run publishes a's changes, the second lets b take them and publish its own,
        // and the third brings those back to a. Stopping after two would leave a without b's
        // changes.
        a.sync();
        b.sync();
        a.sync();
    }

    QString m_folder = kestest::makeTempDir();
    platform::FolderStoreMirror::Settings m_settings;
    // Read while the fixture is constructed, before any makeMachine call can install another
    // service.
    std::shared_ptr<platform::StoreMirrorService> m_previous = platform::StoreMirrorService::installed();
};

TEST_F(KesSyncScenarioTest, AnActionAddedOnOneAppearsOnTheOther)
{
    Machine a = makeMachine("a");
    Machine b = makeMachine("b");
    int updates = 0;
    std::function<void()> due;
    // The scheduler passed in ignores the delay and keeps the block, so calling due() stands for
    // the time having passed and the test needs no real timer.
    KesSyncUpdateCoordinator coordinator(
        b.manager, [&] { ++updates; }, [&](double, std::function<void()> block) { due = std::move(block); });
    coordinator.start();
    due();
    // Starting leads to one update of its own. Counting it here means the second one later can
    // come only from the import.
    ASSERT_EQ(updates, 1);

    addAction(a, "A-copy", "app.kestrix.builtin.copy", "1000");
    a.save();
    a.sync();
    b.sync();
    const Item copy = b.row("A-copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->providerIdentifier(), s("app.kestrix.builtin.copy"));
    EXPECT_EQ(copy->sortKey().toString(), s("1000"));
    // Syncing alone must make both machines agree; no repair has run in this test.
    EXPECT_EQ(b.state(), a.state());
    EXPECT_EQ(ids(b.layout->rootLayoutItems()), QStringList{s("A-copy")});

    // The import is another machine's change to b's coordinator.
    coordinator.handleRemoteChange();
    EXPECT_TRUE(coordinator.hasPendingUpdate());
    // The remote change only schedules the update. It is counted once the stored block runs, which
    // takes the number from 1 to 2.
    due();
    EXPECT_EQ(updates, 2);
}

TEST_F(KesSyncScenarioTest, OptionValuesFollow)
{
    Machine a = makeMachine("a");
    Machine b = makeMachine("b");
    addAction(a, "A-search", "app.kestrix.builtin.search", "1000");
    // Adds a new row at each call and never changes an old one. Each gets its own record
    // identifier, a ULID, and ULIDs sort by the time they were made.
    const auto addValue = [](const Machine &machine, const char *value) {
        auto row = machine.context()->insert<KesdOptionValue>();
        row->setLayoutItemIdentifier(s("A-search"));
        row->setIdentifier(s("engine"));
        row->setKind(1);
        row->setStringValue(s(value));
        row->setRecordIdentifier(XVCreateULID());
    };
    addValue(a, "ddg");
    a.save();
    syncAll(a, b);
    const auto values = [](const Machine &machine) {
        QStringList values;
        const auto rows =
            machine.context()->fetchObjects<KesdOptionValue>(platform::FetchRequest(s("OptionValue")));
        // The record identifier stands in front of the value, so sorting puts the newest record
        // last.
        for (const auto &row : *rows)
            values.append(row->recordIdentifier() + QLatin1Char('=') + row->stringValue());
        values.sort();
        return values;
    };
    ASSERT_EQ(values(b).size(), 1);
    EXPECT_TRUE(values(b).first().endsWith(s("=ddg")));
    // The same option of the same action is set on the other machine, which makes a second record
    // beside the first.
    addValue(b, "kagi");
    b.save();
    syncAll(a, b);
    EXPECT_EQ(values(a), values(b));
    EXPECT_TRUE(values(a).last().endsWith(s("=kagi"))) << "the newest record holds the value";
}

TEST_F(KesSyncScenarioTest, DuplicateCanonicalActionsConvergeThroughTheDedupRepair)
{
    Machine a = makeMachine("a");
    Machine b = makeMachine("b");
    // Each machine made the built-in's row on its own before syncing was on.
    addAction(a, "A-copy", "app.kestrix.builtin.copy", "1000");
    a.save();
    // Another identifier but the same provider, so to sync these are two separate rows and both
    // arrive on both machines. Bringing them down to one is the repair's work.
    addAction(b, "B-copy", "app.kestrix.builtin.copy", "1000");
    b.save();
    syncAll(a, b);
    ASSERT_EQ(a.layout->reachableCanonicalActionLayoutItems().size(), 2);

    // Both machines repair before they hear of each other's result, so they must choose the same
    // survivor. If a kept A-copy and b kept B-copy, the next sync would carry both removals and
    // leave neither.
    KesLayoutRepairs(a.layout).repairCanonicalActionDuplicates();
    KesLayoutRepairs(b.layout).repairCanonicalActionDuplicates();
    syncAll(a, b);
    EXPECT_EQ(ids(a.layout->reachableCanonicalActionLayoutItems()), QStringList{s("A-copy")});
    EXPECT_EQ(a.state(), b.state());
}

TEST_F(KesSyncScenarioTest, ConcurrentMovesThatMakeACycleAreRepaired)
{
    Machine a = makeMachine("a");
    Machine b = makeMachine("b");
    addRow(a, KesLayoutItemKind::Folder, "F1", "1000");
    addRow(a, KesLayoutItemKind::Folder, "F2", "2000");
    a.save();
    syncAll(a, b);
    // Each move is valid where it is made: a puts F1 under F2 while b puts F2 under F1. They
    // change different rows, so sync has no conflict to settle and applies both, which closes the
    // loop.
    a.row("F1")->setParent(a.row("F2"));
    a.save();
    b.row("F2")->setParent(b.row("F1"));
    b.save();
    syncAll(a, b);
    ASSERT_EQ(a.state(), b.state());
    // Neither folder has an empty parent any more, so a listing that starts at the root finds
    // nothing.
    EXPECT_TRUE(a.layout->rootLayoutItems().isEmpty()) << "both folders sit in a loop";

    // Again each side repairs on its own and both must cut the loop at the same place. F1 goes
    // back to the root and F2 stays under it, so one of the two moves survives.
    KesLayoutRepairs(a.layout).repairParentCycles();
    KesLayoutRepairs(b.layout).repairParentCycles();
    syncAll(a, b);
    EXPECT_EQ(ids(a.layout->rootLayoutItems()), QStringList{s("F1")});
    EXPECT_EQ(a.state(), b.state());
    EXPECT_EQ(b.row("F2")->parent()->identifier(), s("F1"));
}

TEST_F(KesSyncScenarioTest, AGarbageOrTruncatedChangeFileIsRefusedWithoutHarm)
{
    Machine a = makeMachine("a");
    Machine b = makeMachine("b");
    addAction(a, "A-copy", "app.kestrix.builtin.copy", "1000");
    a.save();
    a.sync();
    const QString folder = m_folder + s("/") + platform::FolderStoreMirror::kSubfolderName;
    // The file is found by what its name is made from: the writing machine's identifier and the
    // number 1, for its first change file.
    const QString first = platform::SyncChangeFileCodec::changeFileName(a.mirror->machine(), 1, true);
    QFile original(folder + s("/") + first);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept in memory, so that the very same bytes can be put back after the damaged copy.
    const QByteArray whole = original.readAll();
    original.close();

    // A truncated copy (the folder-sync program still writing it) and garbage from a third machine.
    ASSERT_TRUE(QFile::remove(folder + s("/") + first));
    QFile truncated(folder + s("/") + first);
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // The first half of the real file under its real name, so the name gives no hint that the
    // content is cut short.
    truncated.write(whole.left(whole.size() / 2));
    truncated.close();
    QFile garbage(folder + s("/") +
                  platform::SyncChangeFileCodec::changeFileName(s("0123456789abcdef0123456789abcdef"), 1));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. The 17 bytes are the 16 written out and the literal's closing zero.
    garbage.write("{\"format\":1}\n\0\0\xff", 17);
    garbage.close();

    const QStringList before = b.state();
    KesErrorPtr error;
    // Called directly and not through sync(), which would assert success. Refused files make the
    // run report a partial failure, and the state must stay as it was.
    EXPECT_FALSE(b.mirror->synchronize(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::StoreMirror::PartialFailure);
    EXPECT_EQ(b.state(), before);

    // The whole file arrives: taken at the next run; the garbage stays refused and harmless.
    ASSERT_TRUE(QFile::remove(folder + s("/") + first));
    QFile complete(folder + s("/") + first);
    ASSERT_TRUE(complete.open(QIODevice::WriteOnly));
    complete.write(whole);
    complete.close();
    // Still false, since the garbage file remains in the folder. The whole file is nevertheless
    // taken in this same run, so one refused file does not hold up the others.
    EXPECT_FALSE(b.mirror->synchronize(&error));
    // The merge that sync() would have done; without it the check below could miss the imported
    // row.
    ASSERT_TRUE(b.context()->mergeChangesFromHistory(nullptr));
    EXPECT_TRUE(b.row("A-copy"));
    EXPECT_EQ(b.state(), a.state());
}

TEST_F(KesSyncScenarioTest, AStoreThatWasOfflineCatchesUp)
{
    Machine a = makeMachine("a");
    {
        // This machine takes part once and then goes away. The inner scope releases its objects,
        // and the store is removed from the container first, so the file is free to be opened
        // again.
        Machine b = makeMachine("b");
        syncAll(a, b);
        b.manager->loadedContainer()->removePersistentStores();
    }
    for (const char *identifier : {"A-1", "A-2", "A-3"}) {
        // Saved and synced one at a time, so the changes reach the folder over several runs. The
        // returning machine must take them all, and the later trashing too, in a single run.
        addAction(a, identifier, "app.kestrix.builtin.copy", "1000");
        a.save();
        a.sync();
    }
    a.row("A-2")->setTrashedAt(QDateTime::currentDateTimeUtc());
    a.save();
    a.sync();

    // The same name opens the store file left behind earlier, so this is the old machine coming
    // back and not a new one.
    Machine b = makeMachine("b");
    b.sync();
    EXPECT_EQ(b.state(), a.state());
    // The trashed A-2 is still a row and is listed as trashed, so three lines are expected and not
    // two.
    EXPECT_EQ(b.state().size(), 3);
}

} // namespace
