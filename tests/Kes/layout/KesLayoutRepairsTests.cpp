// The clean-up passes on a real store with a clock of the test's own: duplicate canonical actions (and
// twins the user set apart), rows left under long-trashed folders, the option data of long-trashed
// actions (their secrets removed once), parent loops, a store damaged behind the program's back
// (missing parents, unusable sort keys, missing and repeated identifiers), and failed saves rolled back.

#include "KesLayoutEditTestSupport.h"

#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/layout/KesLayoutRepairs.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/keychain/fake/MemoryKeychain.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVStringUtils.h"
#include "support/TestSupport.h"

namespace {

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
const QString kSearch = QStringLiteral("app.kestrix.builtin.search");

// The fixture puts each repair on a store on disk, with a keychain and defaults held in memory, a
// clock that stands still and identifiers counted from "new1", so that trash dates and new
// identifiers can be compared exactly.
class LayoutRepairsTest : public KesLayoutStoreTest {
protected:
    // The base class opens the store first, because makeRepairs() hands m_store to the repairs.
    // The fake keychain and defaults are shared instances that code under test reaches without
    // being given them, so both are in place before a repair can run.
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        platform::Keychain::setShared(m_keychain);
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>(QStringLiteral("test"))));
        makeRepairs();
    }
    // Both callbacks read the members when they are called, not when they are set: a test that
    // moves m_now changes the date of the next repair without calling this again. m_made is not
    // reset here, so identifiers made after a reopening do not repeat earlier ones.
    void makeRepairs()
    {
        m_repairs = std::make_unique<KesLayoutRepairs>(m_store);
        m_repairs->setClock([this] { return m_now; });
        m_repairs->setIdentifierMaker([this] { return QStringLiteral("new%1").arg(++m_made); });
    }
    /// Runs the statements on the file behind the program's back, then opens the store anew.
    void damageFile(const char *sql)
    {
        // The users of the store go before the store and its manager, so that nothing of the
        // fixture still holds the file when the statements run. Items fetched before this call
        // belong to the old context; afterwards rows are looked up again by identifier.
        m_repairs.reset();
        m_context.reset();
        m_store.reset();
        m_manager.reset();
        ASSERT_TRUE(kestest::executeOnFile(storePath(), sql)) << sql;
        m_manager = std::make_shared<KesCoreDataManager>(QStringLiteral("Kestrix"));
        m_store = std::make_shared<KesLayoutStore>(m_manager);
        m_context = m_store->managedObjectContext();
        ASSERT_TRUE(m_context);
        makeRepairs();
    }
    void TearDown() override
    {
        // Keychain writes still under way have to finish while the fake keychain is installed.
        // Only then are the shared instances taken away, and the base class closes the store last.
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        XVDefaults::setDefaultsForTesting(nullptr);
        m_repairs.reset();
        KesLayoutStoreTest::TearDown();
    }
    // Counted from m_now, not from the real date. With the starting value the cutoff is 2025-01-30
    // 12:00 UTC, so rows trashed 40 days ago are past it and rows trashed 10 days ago are not.
    QDateTime daysAgo(int days) const { return m_now.addDays(-days); }
    QDateTime cutoff() const { return daysAgo(30); }
    Item row(const char *identifier) const { return m_store->layoutItemWithIdentifier(identifier); }
    // Comparing two digests shows whether a pass wrote to the file at all, which hasChanges()
    // cannot tell once a save has gone through.
    QMap<QString, QByteArray> database() const { return kestest::databaseDigest(storePath()); }
    QStringList childIds(const Item &parent = nullptr) const
    {
        return identifiers(m_store->layoutItemsWithParent(parent));
    }

    QDateTime m_now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::unique_ptr<KesLayoutRepairs> m_repairs;
    int m_made = 0;
};

TEST_F(LayoutRepairsTest, DuplicateCanonicalActionsAreTrashedOrDemoted)
{
    // 01a and 01b are both canonical for one provider and equal in every value, so one of them is
    // surplus: 01a stays and 01b goes to the trash.
    addAction("01a", kCopy, "1000");
    Item loser = addAction("01b", kCopy, "2000"); // same (no) values: a duplicate
    Item folder = addFolder("01c", "3000");       // a loser's subtree goes with it
    folder->setParent(loser);
    // Not canonical, so it is no duplicate itself; it can reach the trash only through its
    // ancestors, 01b above 01c above 01d.
    addAction("01d", kCopy, "1000", folder)->setCanonical(false);
    Item different = addAction("02a", kSearch, "4000");
    // Different option digests make the two search actions different in content. Trashing one
    // would lose its options, so the loser is only demoted and stays in the layout.
    different->setOptionDigest("x");
    Item later = addAction("02b", kSearch, "5000");
    later->setOptionDigest("y");
    later->setEnabled(false); // disabled ones take part too
    Item trashedFolder = addFolder("03", "6000");
    trash(trashedFolder, daysAgo(1));
    addAction("00", kCopy, "1000", trashedFolder); // not reachable: takes no part, although the oldest
    save();

    // The clock moves on after the rows are saved, so the dates expected below can only come from
    // asking it during the pass.
    m_now = m_now.addSecs(7);
    m_repairs->repairCanonicalActionDuplicates();
    EXPECT_FALSE(row("01a")->trashedAt().isValid());
    EXPECT_EQ(row("01b")->trashedAt(), m_now);
    EXPECT_EQ(row("01c")->trashedAt(), m_now);
    EXPECT_EQ(row("01d")->trashedAt(), m_now);
    EXPECT_FALSE(row("02a")->trashedAt().isValid());
    EXPECT_TRUE(row("02a")->canonical());
    EXPECT_FALSE(row("02b")->trashedAt().isValid());
    EXPECT_FALSE(row("02b")->canonical());
    // 00 carries no trash date of its own although its folder does. That folder was trashed one
    // day ago, inside the 30 days, so the orphan pass further down leaves the row alone as well.
    EXPECT_FALSE(row("00")->trashedAt().isValid());
    EXPECT_FALSE(m_context->hasChanges()) << "saved";

    // The first pass leaves one canonical action for each provider among the reachable rows, so a
    // second one finds no pair, and the other two passes have no old orphan and no loop to work
    // on.
    const auto before = database();
    m_repairs->repairCanonicalActionDuplicates();
    m_repairs->repairItemsOrphanedByDeletesBefore(cutoff());
    m_repairs->repairParentCycles();
    EXPECT_EQ(database(), before) << "nothing left to repair: nothing saved";
}

TEST_F(LayoutRepairsTest, RowsUnderFoldersTrashedBeforeTheCutoffJoinTheTrash)
{
    Item old = addFolder("old", "1000");
    // 40 days is before the 30-day cutoff and the 10 days of "recent" are not, so only the rows
    // below "old" are to be trashed.
    trash(old, daysAgo(40));
    Item oldInner = addFolder("oldInner", "1000", old);
    // Two levels below the trashed folder, with a live folder between: looking at the direct
    // parent alone would miss it.
    addAction("underOld", kCopy, "1000", oldInner);
    Item recent = addFolder("recent", "2000");
    trash(recent, daysAgo(10));
    addAction("underRecent", kCopy, "1000", recent);
    Item a = addFolder("la", "3000");
    Item b = addFolder("lb", "1000", a);
    a->setParent(b); // a loop: its rows have no trashed ancestor and collect nothing
    save();

    // The counting clock replaces the fixture's. Two rows are trashed, yet one call is expected,
    // so the date has to be read once and shared.
    int calls = 0;
    m_repairs->setClock([&] {
        ++calls;
        return m_now;
    });
    m_repairs->repairItemsOrphanedByDeletesBefore(cutoff());
    EXPECT_EQ(calls, 1) << "one date for every row the repair trashes";
    EXPECT_EQ(row("oldInner")->trashedAt(), m_now);
    EXPECT_EQ(row("underOld")->trashedAt(), m_now);
    // The folder keeps its first date; a fresh one would start its time in the trash again.
    EXPECT_EQ(row("old")->trashedAt(), daysAgo(40));
    EXPECT_FALSE(row("underRecent")->trashedAt().isValid());
    EXPECT_FALSE(row("la")->trashedAt().isValid());
    EXPECT_FALSE(m_context->hasChanges());
}

TEST_F(LayoutRepairsTest, LongTrashedActionsLoseTheirOptionDataButKeepTheirRows)
{
    trash(addAction("old", kCopy, "1000"), daysAgo(40));
    trash(addAction("recent", kCopy, "2000"), daysAgo(10));
    for (const char *item : {"old", "recent"}) {
        addOptionValue(item, "unit", 1, "km")->setRecordIdentifier(XVCreateULID());
        // The account name carries the action's identifier, as in "item#old#token", which ties the
        // secret to one row. Both actions get one, so the test also shows that the recent one's is
        // spared.
        m_keychain->add(KesKeychainHelper::kService, QStringLiteral("item#%1#token").arg(item), true,
                        "Kestrix", "secret");
    }
    save();

    m_repairs->reclaimDeadItemDataTrashedBefore(cutoff());
    // The keychain is read only after its pending writes are done; otherwise the checks below
    // could see a removal half way.
    KesKeychainHelper::waitForPendingWritesForTesting();
    const auto values = [this](const QString &item) {
        return KesOptionsStore(m_context).optionValuesForLayoutItemIdentifier(item).size();
    };
    EXPECT_EQ(values("old"), 0);
    EXPECT_EQ(values("recent"), 1);
    EXPECT_FALSE(m_keychain->storedData(KesKeychainHelper::kService, "item#old#token", true));
    EXPECT_TRUE(m_keychain->storedData(KesKeychainHelper::kService, "item#recent#token", true));
    EXPECT_TRUE(row("old")) << "the row stays";
}

// Twins of one provider with the same values that differ in what the user set on them both stay: the
// customised one stays canonical, the other is demoted; exact twins still go.
TEST_F(LayoutRepairsTest, TwinsTheUserSetApartKeepEveryCustomisation)
{
    // The target of the "folder" case. It has to outlive each round, which is why the clean-up at
    // the end of the loop passes over it.
    const Item tools = addFolder("tools", "9000");
    // Each case changes a single attribute, so a comparison that left that attribute out would
    // fail under its name.
    const struct {
        const char *name;
        std::function<void(const Item &)> customise;
    } cases[] = {
        {"name",
         [](const Item &row) {
             row->setName("My Copy");
         }},
        {"icon",
         [](const Item &row) {
             row->setIcon("sym:star");
         }},
        {"colour",
         [](const Item &row) {
             row->setColor("teal");
         }},
        {"presentation",
         [](const Item &row) {
             row->setPresentationMode(2);
         }},
        {"folder",
         [&tools](const Item &row) {
             row->setParent(tools);
         }},
    };
    // Four canonical actions of one provider form two pairs of exact twins: 1plain with 3same,
    // 2custom with 4same. One of each pair is trashed; of the two left, the customised one stays
    // canonical even though the plain one comes first by sort key and by identifier.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString provider = QStringLiteral("app.kestrix.builtin.%1").arg(c.name);
        addAction("1plain", provider, "1000");
        Item customised = addAction("2custom", provider, "2000");
        c.customise(customised);
        addAction("3same", provider, "3000");              // an exact twin of the plain one
        c.customise(addAction("4same", provider, "4000")); // and of the customised one
        save();

        m_repairs->repairCanonicalActionDuplicates();
        EXPECT_FALSE(row("1plain")->trashedAt().isValid());
        EXPECT_FALSE(row("1plain")->canonical()) << "demoted";
        EXPECT_FALSE(row("2custom")->trashedAt().isValid());
        EXPECT_TRUE(row("2custom")->canonical());
        EXPECT_EQ(row("3same")->trashedAt(), m_now);
        EXPECT_EQ(row("4same")->trashedAt(), m_now);
        EXPECT_FALSE(m_context->hasChanges());

        // The next case uses the same four identifiers, so the rows are deleted outright;
        // otherwise row() could answer one from an earlier round. liveLayoutItems() leaves out the
        // two trashed twins, which are therefore fetched by identifier.
        for (const Item &item : m_store->liveLayoutItems()) {
            if (item != tools)
                m_context->deleteObject(item);
        }
        for (const char *id : {"3same", "4same"})
            m_context->deleteObject(row(id));
        save();
    }
}

// A store written by other programs or damaged on disk: every live row ends up in the bar's tree, in a
// stable order, with an identifier of its own, and the twin that got a new one keeps its option values.
TEST_F(LayoutRepairsTest, ADamagedStoreIsMendedWithoutLosingARow)
{
    // Each row stands for one kind of damage, and the sort keys are spaced so that the final order
    // shows where each one landed. The search actions are made non-canonical to keep the duplicate
    // pass from trashing them.
    addFolder("f", "1000");
    Item gone = addFolder("gone", "2000");
    addAction("lost", kSearch, "1000", gone)->setCanonical(false);
    Item host = addAction("host", kCopy, "3000");
    // An action is no folder, so a row below one has no place in the bar although its parent
    // exists; it is expected at the root.
    addAction("under", kSearch, "500", host)->setCanonical(false);
    addAction("blank", kSearch, "4000")->setCanonical(false);
    addAction("twin", kSearch, "5000")->setCanonical(false);
    Item second = addAction("twin", kSearch, "6000");
    second->setCanonical(false);
    second->setName("Second");
    // Option values hang on the identifier alone, so this one belongs to both twins. When the
    // second gets a new identifier, it needs a copy or it would lose its setting.
    addOptionValue("twin", "unit", 1, "km")->setRecordIdentifier(XVCreateULID());
    addAction("nan", kSearch, nullptr)->setCanonical(false);
    addAction("junk", kSearch, "7")->setCanonical(false);
    save();
    damageFile("DELETE FROM LayoutItem WHERE identifier = 'gone';"
               "UPDATE LayoutItem SET sortKey = 'garbage' WHERE identifier = 'junk';"
               "UPDATE LayoutItem SET identifier = NULL WHERE identifier = 'blank';");
    ASSERT_FALSE(childIds().contains("lost")) << "the damage hides the row";

    m_repairs->repairLayoutWithCutoff(cutoff());
    // By key: under 500, f and lost both 1000 with the identifier deciding, host 3000, new1 (once
    // blank) 4000, twin 5000, new2 6000. The rows with unusable keys follow behind the highest
    // good one, junk at 7000 and nan at 8000.
    EXPECT_EQ(childIds(), (QStringList{"under", "f", "lost", "host", "new1", "twin", "new2", "junk", "nan"}));
    ASSERT_TRUE(row("new2"));
    EXPECT_EQ(row("new2")->name(), "Second");
    EXPECT_EQ(row("junk")->sortKey(), key("7000"));
    EXPECT_EQ(row("nan")->sortKey(), key("8000"));
    EXPECT_EQ(row("lost")->sortKey(), key("1000")) << "a re-rooted row keeps its key";
    const auto values = [this](const QString &item) {
        return KesOptionsStore(m_context).optionValuesForLayoutItemIdentifier(item).size();
    };
    EXPECT_EQ(values("twin"), 1);
    EXPECT_EQ(values("new2"), 1);
    EXPECT_FALSE(m_context->hasChanges());

    // Mended for good: the next run changes nothing.
    const auto before = database();
    m_repairs->repairLayoutWithCutoff(cutoff());
    EXPECT_EQ(database(), before);
}

// The keychain is asked about a long-trashed action's secrets until they are gone, then no more; a
// restored action is forgotten, so that its next long trash counts again.
TEST_F(LayoutRepairsTest, LongTrashedSecretsAreRemovedOnce)
{
    Item old = addAction("old", kCopy, "1000");
    trash(old, daysAgo(40));
    save();
    m_keychain->add(KesKeychainHelper::kService, "item#old#token", true, "Kestrix", "secret");
    // With the keyring locked the secret cannot be removed, and the action must not count as done,
    // or the secret would stay for good.
    m_keychain->setLocked(true);
    m_keychain->clearCalls();
    m_repairs->reclaimDeadItemDataTrashedBefore(cutoff());
    EXPECT_TRUE(m_keychain->storedData(KesKeychainHelper::kService, "item#old#token", true))
        << "a locked keyring keeps it for the next run";

    m_keychain->setLocked(false);
    m_repairs->reclaimDeadItemDataTrashedBefore(cutoff());
    EXPECT_FALSE(m_keychain->storedData(KesKeychainHelper::kService, "item#old#token", true));
    // Clearing the list here limits the check to the next two runs. The full repair is among them,
    // so it may not ask the keychain again either.
    m_keychain->clearCalls();
    m_repairs->reclaimDeadItemDataTrashedBefore(cutoff());
    m_repairs->repairLayoutWithCutoff(cutoff());
    EXPECT_EQ(m_keychain->calls(), QStringList()) << "asked once";

    // An invalid date makes the row live again. The pass has to run once in this state, because
    // that is when it can notice the restoration and forget the action; 35 days in the trash are
    // then past the cutoff again and the new secret goes too.
    old->setTrashedAt(QDateTime());
    save();
    m_repairs->reclaimDeadItemDataTrashedBefore(cutoff());
    m_keychain->add(KesKeychainHelper::kService, "item#old#token", true, "Kestrix", "new secret");
    trash(old, daysAgo(35));
    save();
    m_repairs->reclaimDeadItemDataTrashedBefore(cutoff());
    EXPECT_FALSE(m_keychain->storedData(KesKeychainHelper::kService, "item#old#token", true));
}

TEST_F(LayoutRepairsTest, ALoopGoesToTheRootByItsLowestRowWhateverTheWalkMetFirst)
{
    // The same three-row loop, built so that a different row is met first each time.
    const QStringList orders[] = {{"lc", "la", "lb"}, {"la", "lb", "lc"}, {"lb", "lc", "la"}};
    // The number goes in front of the identifiers (1la, 2la, 3la), since the rows of earlier
    // rounds stay in the same store.
    int n = 0;
    for (const QStringList &order : orders) {
        SCOPED_TRACE(order.join(",").toStdString());
        const QString prefix = QStringLiteral("%1").arg(++n);
        QList<Item> rows;
        for (const QString &identifier : order)
            rows.append(addFolder(prefix + identifier, "1000"));
        // Each row's parent is the next in the list and the last wraps round to the first. All
        // three orders give the same loop: la in lb, lb in lc, lc in la.
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i]->setParent(rows[(i + 1) % rows.size()]);
        // This row hangs below the loop without being part of it. Its identifier sorts before "la"
        // at an equal key, so a choice made among all rows met, not just those of the loop, would
        // pick it.
        addAction(prefix + "inside", kCopy, "1000", rows.first());
        save();

        m_repairs->repairParentCycles();
        const Item lowest = row((prefix + "la").toLatin1().constData());
        EXPECT_FALSE(lowest->parent());
        EXPECT_EQ(lowest->sortKey(), key("1000"));
        // Only one link is cut. The others keep their parents, lc in la and lb in lc, and are
        // reachable again through the row now at the root.
        for (const Item &other : rows) {
            if (other != lowest)
                EXPECT_TRUE(other->parent());
            EXPECT_TRUE(KesLayoutStore::layoutItemIsReachable(other));
        }
        EXPECT_FALSE(m_context->hasChanges());
    }
    ASSERT_FALSE(m_log.lines().isEmpty());
    EXPECT_TRUE(m_log.lines().last().startsWith(
        "[INFO] KesLayoutRepairs: Moved layout item 3la out of a parent loop"));
}

TEST_F(LayoutRepairsTest, AFailedSaveIsRolledBackLoggedAndTriedAgainNextTime)
{
    addAction("a", kCopy, "1000");
    addAction("b", kCopy, "2000");
    save();
    {
        // Saves to this file fail for as long as the object lives; the block ends it, so that the
        // later repair can save. If it were not installed, the checks below would show nothing,
        // hence the ASSERT.
        kestest::FailingSaves failing(storePath());
        ASSERT_TRUE(failing.installed());
        m_repairs->repairCanonicalActionDuplicates();
        // The pass had already trashed b in memory. Without the rollback that change would linger
        // in the context and go out with the next unrelated save.
        EXPECT_FALSE(m_context->hasChanges());
        EXPECT_FALSE(row("b")->trashedAt().isValid());
        ASSERT_FALSE(m_log.lines().isEmpty());
        EXPECT_TRUE(m_log.lines().last().startsWith(
            "[ERROR] KesLayoutRepairs: Failed to save canonical action dedup repair: "));
    }
    m_repairs->repairLayoutWithCutoff(cutoff());
    EXPECT_EQ(row("b")->trashedAt(), m_now);
}

} // namespace
