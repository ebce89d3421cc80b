// The clean-up passes on a real store with a clock of the test's own: duplicate canonical actions,
// rows left under long-trashed folders, the option data of long-trashed actions, parent loops, and
// failed saves rolled back.

#include "KesLayoutEditTestSupport.h"

#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/layout/KesLayoutRepairs.h"
#include "Platform/keychain/fake/MemoryKeychain.h"
#include "XVKit/XVStringUtils.h"
#include "support/TestSupport.h"

namespace {

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
const QString kSearch = QStringLiteral("app.kestrix.builtin.search");

class LayoutRepairsTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        platform::Keychain::setShared(m_keychain);
        m_repairs = std::make_unique<KesLayoutRepairs>(m_store);
        m_repairs->setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        KesKeychainHelper::waitForPendingWritesForTesting();
        kestest::pumpFor(10);
        platform::Keychain::setShared(nullptr);
        m_repairs.reset();
        KesLayoutStoreTest::TearDown();
    }
    QDateTime daysAgo(int days) const { return m_now.addDays(-days); }
    QDateTime cutoff() const { return daysAgo(30); }
    Item row(const char *identifier) const { return m_store->layoutItemWithIdentifier(identifier); }
    QMap<QString, QByteArray> database() const { return kestest::databaseDigest(storePath()); }

    QDateTime m_now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    std::shared_ptr<platform::MemoryKeychain> m_keychain = std::make_shared<platform::MemoryKeychain>();
    std::unique_ptr<KesLayoutRepairs> m_repairs;
};

TEST_F(LayoutRepairsTest, DuplicateCanonicalActionsAreTrashedOrDemoted)
{
    addAction("01a", kCopy, "1000");
    Item loser = addAction("01b", kCopy, "2000"); // same (no) values: a duplicate
    Item folder = addFolder("01c", "3000");       // a loser's subtree goes with it
    folder->setParent(loser);
    addAction("01d", kCopy, "1000", folder)->setCanonical(false);
    Item different = addAction("02a", kSearch, "4000");
    different->setOptionDigest("x");
    Item later = addAction("02b", kSearch, "5000");
    later->setOptionDigest("y");
    later->setEnabled(false); // disabled ones take part too
    Item trashedFolder = addFolder("03", "6000");
    trash(trashedFolder, daysAgo(1));
    addAction("00", kCopy, "1000", trashedFolder); // not reachable: takes no part, although the oldest
    save();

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
    EXPECT_FALSE(row("00")->trashedAt().isValid());
    EXPECT_FALSE(m_context->hasChanges()) << "saved";

    const auto before = database();
    m_repairs->repairCanonicalActionDuplicates();
    m_repairs->repairItemsOrphanedByDeletesBefore(cutoff());
    m_repairs->repairParentCycles();
    EXPECT_EQ(database(), before) << "nothing left to repair: nothing saved";
}

TEST_F(LayoutRepairsTest, RowsUnderFoldersTrashedBeforeTheCutoffJoinTheTrash)
{
    Item old = addFolder("old", "1000");
    trash(old, daysAgo(40));
    Item oldInner = addFolder("oldInner", "1000", old);
    addAction("underOld", kCopy, "1000", oldInner);
    Item recent = addFolder("recent", "2000");
    trash(recent, daysAgo(10));
    addAction("underRecent", kCopy, "1000", recent);
    Item a = addFolder("la", "3000");
    Item b = addFolder("lb", "1000", a);
    a->setParent(b); // a loop: its rows have no trashed ancestor and collect nothing
    save();

    int calls = 0;
    m_repairs->setClock([&] {
        ++calls;
        return m_now;
    });
    m_repairs->repairItemsOrphanedByDeletesBefore(cutoff());
    EXPECT_EQ(calls, 1) << "one date for every row the repair trashes";
    EXPECT_EQ(row("oldInner")->trashedAt(), m_now);
    EXPECT_EQ(row("underOld")->trashedAt(), m_now);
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
        m_keychain->add(KesKeychainHelper::kService, QStringLiteral("item#%1#token").arg(item), true,
                        "Kestrix", "secret");
    }
    save();

    m_repairs->reclaimDeadItemDataTrashedBefore(cutoff());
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

TEST_F(LayoutRepairsTest, ALoopGoesToTheRootByItsLowestRowWhateverTheWalkMetFirst)
{
    // The same three-row loop, built so that a different row is met first each time.
    const QStringList orders[] = {{"lc", "la", "lb"}, {"la", "lb", "lc"}, {"lb", "lc", "la"}};
    int n = 0;
    for (const QStringList &order : orders) {
        SCOPED_TRACE(order.join(",").toStdString());
        const QString prefix = QStringLiteral("%1").arg(++n);
        QList<Item> rows;
        for (const QString &identifier : order)
            rows.append(addFolder(prefix + identifier, "1000"));
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i]->setParent(rows[(i + 1) % rows.size()]);
        addAction(prefix + "inside", kCopy, "1000", rows.first());
        save();

        m_repairs->repairParentCycles();
        const Item lowest = row((prefix + "la").toLatin1().constData());
        EXPECT_FALSE(lowest->parent());
        EXPECT_EQ(lowest->sortKey(), key("1000"));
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
        kestest::FailingSaves failing(storePath());
        ASSERT_TRUE(failing.installed());
        m_repairs->repairCanonicalActionDuplicates();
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
