/*
 * Tests how a new or moved row gets its decimal sort key, and where new actions go when a
 * separator marks the insertion point. The first half calls the coordinator's static functions on
 * sibling lists; the second builds trees, saves them and asks a coordinator for the parent and
 * index. Keys are compared as text, so each digit counts.
 */
#include "KesLayoutTestSupport.h"

#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/layout/KesSeparatorFlags.h"
#include "Kes/layout/KesSortKey.h"

#include <limits>
#include <vector>

namespace {

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
const QString kAbove = QStringLiteral("app.kestrix.separator.insert-above");
const QString kBelow = QStringLiteral("app.kestrix.separator.insert-below");

class KesSortKeyTest : public KesLayoutStoreTest {
protected:
    // Makes root actions s0, s1 and so on in the order given. A null entry is a row with a missing
    // key.
    QList<Item> siblings(const std::vector<const char *> &keys)
    {
        QList<Item> rows;
        int n = 0;
        for (const char *k : keys)
            rows.append(addAction(QStringLiteral("s%1").arg(n++), kCopy, k));
        return rows;
    }
    static QStringList keys(const QList<Item> &rows)
    {
        QStringList texts;
        for (const Item &row : rows)
            texts.append(row->sortKey().toString());
        return texts;
    }
};

TEST_F(KesSortKeyTest, PlacesBetweenNeighboursOrRenumbers)
{
    const char *nan = "NaN";
    // At an end, the key is the last plus 1000 or half of the first; between two rows it is their
    // midpoint, so 1 and 1.000003 give 1.0000015. A gap of 0.000001 or less, or an unusable key
    // right beside the place, renumbers the whole list in steps of 1000. An unusable key further
    // away has no effect, as the last case shows.
    const struct {
        const char *name;
        std::vector<const char *> keys;
        quint64 index;
        const char *placedKey;  // the new row's key when it fits
        QStringList renumbered; // else every key afterwards, the new row's among them
    } cases[] = {
        {"empty folder", {}, 0, "1000", {}},
        {"after the last", {"1000", "3000"}, 2, "4000", {}},
        {"beyond the end", {"1000", "3000"}, 99, "4000", {}},
        {"before the first", {"1000", "2000"}, 0, "500", {}},
        {"between", {"1000", "2000"}, 1, "1500", {}},
        {"between close keys", {"1", "1.000003"}, 1, "1.0000015", {}},
        {"before a tiny first", {"0.000001", "1"}, 0, nullptr, {"1000", "2000", "3000"}},
        {"gap at the threshold", {"1", "1.000001", "5"}, 1, nullptr, {"1000", "2000", "3000", "4000"}},
        {"missing key beside", {"1000", nullptr}, 1, nullptr, {"1000", "2000", "3000"}},
        {"NaN beside", {nan, "2000"}, 1, nullptr, {"1000", "2000", "3000"}},
        {"missing key elsewhere", {nullptr, "1000", "2000"}, 2, "1500", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Item> list = siblings(c.keys);
        // The call takes the list by reference and may insert into it, so the order before it is
        // kept in a copy.
        const QList<Item> before = list;
        Item placed = addAction("new", kCopy, nullptr);
        KesActionsCoordinator::assignSortKeyForLayoutItem(placed, list, c.index);
        // The two outcomes leave the list differently: when the key fits, the new row is not in
        // the list; after renumbering it is, at its index.
        if (c.placedKey) {
            EXPECT_EQ(placed->sortKey().toString(), QString::fromLatin1(c.placedKey));
            EXPECT_EQ(list, before) << "the other rows keep their keys";
        } else {
            // QList::insert needs a position within the list, so an index past the end is cut to
            // the size.
            const qsizetype at = std::min<qsizetype>(static_cast<qsizetype>(c.index), before.size());
            QList<Item> expected = before;
            expected.insert(at, placed);
            EXPECT_EQ(list, expected) << "the siblings keep their order, the row at its index";
            EXPECT_EQ(keys(list), c.renumbered);
        }
        // Drops this case's unsaved rows, so the next one can use the same identifiers again.
        m_context->rollback();
    }
}

TEST_F(KesSortKeyTest, MovingWithinTheListTakesTheRowOutFirst)
{
    QList<Item> list = siblings({"1000", "2000", "3000"});
    Item last = list.last();
    // Without the moved row the list is 1000 and 2000, and half of the first is 500. The row is
    // not put back, which is why two rows remain.
    KesActionsCoordinator::assignSortKeyForLayoutItem(last, list, 0);
    EXPECT_EQ(last->sortKey().toString(), "500");
    EXPECT_EQ(list.size(), 2);
}

TEST_F(KesSortKeyTest, HalvingTowardsTheFirstKeyStaysExactUntilTheThreshold)
{
    // Thirty placements before the first row halve 1000 down to 1000 / 2^30, written exactly; below
    // 0.000001 there is no room and the siblings are renumbered.
    QList<Item> list = siblings({"1000"});
    for (int i = 0; i < 30; ++i) {
        Item row = addAction(QStringLiteral("h%1").arg(i), kCopy, nullptr);
        KesActionsCoordinator::assignSortKeyForLayoutItem(row, list, 0);
        // A key that fits leaves the new row out of the list, so the loop puts it in front itself.
        // The keys run 500, 250, 125 and so on.
        list.prepend(row);
    }
    // The step before gave about 0.00000186, still above the gap of 0.000001, so this last halving
    // was allowed. The key it produced is below the gap, so the next one is not.
    EXPECT_EQ(list.first()->sortKey().toString(), "0.000000931322574615478515625");
    save();
    // Resetting drops the context's objects, so the keys checked next come from the store and not
    // from memory.
    m_context->reset();
    const QList<Item> stored = m_store->rootLayoutItems();
    ASSERT_EQ(stored.size(), 31);
    EXPECT_EQ(stored.first()->identifier(), "h29");
    EXPECT_EQ(stored.first()->sortKey().toString(), "0.000000931322574615478515625")
        << "read back digit for digit";
    // No room is reported as a number that is not finite, so a caller must test the result before
    // using it as a key.
    EXPECT_FALSE(KesActionsCoordinator::sparseSortKeyForInsertionAtIndex(0, stored).isFinite());
    QList<Item> siblingsNow = stored;
    Item newest = addAction("newest", kCopy, nullptr);
    KesActionsCoordinator::assignSortKeyForLayoutItem(newest, siblingsNow, 0);
    EXPECT_EQ(newest->sortKey().toString(), "1000");
    // The newest row takes 1000 and the 31 stored ones follow with 2000 to 32000.
    EXPECT_EQ(siblingsNow.last()->sortKey().toString(), "32000");
}

TEST_F(KesSortKeyTest, UsableKeysAreFiniteNumbers)
{
    // Zero and negative keys are usable; what rules a key out is being missing or not a number.
    EXPECT_TRUE(KesSortKeyIsUsable(key("0")));
    EXPECT_TRUE(KesSortKeyIsUsable(key("-3.5")));
    EXPECT_FALSE(KesSortKeyIsUsable(key(nullptr)));
    EXPECT_FALSE(KesSortKeyIsUsable(platform::DecimalNumber::notANumber()));
    EXPECT_EQ(KesSortKeyMinimumGap().toString(), "0.000001");
}

class KesInsertionPointTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        m_coordinator = std::make_unique<KesActionsCoordinator>(m_store);
    }
    std::pair<QString, quint64> position() const
    {
        // Starts with a text that no test expects, so a null parent afterwards proves that the
        // coordinator wrote it.
        QString parent = QStringLiteral("unset");
        quint64 index = 0;
        m_coordinator->getNewActionInsertionParentIdentifier(&parent, &index);
        return {parent, index};
    }
    std::unique_ptr<KesActionsCoordinator> m_coordinator;
};

TEST_F(KesInsertionPointTest, WithoutAMarkNewActionsGoLastAtTheRoot)
{
    addAction("a", kCopy, "1000");
    addSeparator("s", "app.kestrix.separator.pagebreak", "2000");
    save();
    // A page break is a separator without an insertion word, so it does not count as a mark.
    EXPECT_FALSE(m_coordinator->insertionPointSeparator());
    const auto [parent, index] = position();
    EXPECT_TRUE(parent.isNull());
    // The largest index stands for the end of the list, and the null parent for the root.
    EXPECT_EQ(index, std::numeric_limits<quint64>::max());
}

TEST_F(KesInsertionPointTest, BelowASeparatorAtTheRootIsTheNextIndex)
{
    addAction("a", kCopy, "1000");
    addAction("b", kCopy, "2000");
    addSeparator("s", kBelow, "3000");
    addAction("c", kCopy, "4000");
    save();
    EXPECT_EQ(m_coordinator->insertionPointSeparator()->identifier(), "s");
    // The rows a, b and s have the indexes 0, 1 and 2, so below s is 3.
    EXPECT_EQ(position(), (std::pair<QString, quint64>{QString(), 3}));
}

TEST_F(KesInsertionPointTest, TheDepthFirstWalkDecidesBetweenTwoMarks)
{
    Item folder = addFolder("f", "1000");
    addAction("x", kCopy, "1000", folder);
    addSeparator("a", kBelow, "2000", folder);
    addSeparator("b", kAbove, "2000"); // at the root, after the folder
    save();
    // The walk enters folder f before it reaches b, so the mark inside the folder comes first
    // although b is nearer the root.
    EXPECT_EQ(m_coordinator->insertionPointSeparator()->identifier(), "a");
    // Inside the folder x is 0 and a is 1, so below a is 2, counted among the folder's own
    // children.
    EXPECT_EQ(position(), (std::pair<QString, quint64>{"f", 2}));
    // The walk decides and not the order of the identifiers: b is named first, but x is met first.
    EXPECT_EQ(m_coordinator->firstLayoutItemInParent(nullptr, {"b", "x"})->identifier(), "x");
    EXPECT_FALSE(m_coordinator->firstLayoutItemInParent(nullptr, {"nothing"}));
}

TEST_F(KesInsertionPointTest, AMarkInATrashedFolderOrOnACycleHoldsNothing)
{
    Item trashed = addFolder("t", "1000");
    trash(trashed);
    addSeparator("in-trash", kBelow, "1000", trashed);
    Item a = addFolder("ca", "1000");
    Item b = addFolder("cb", "1000", a);
    // Closes the loop: ca is under cb and cb under ca. Neither has a path to the root, so a walk
    // from there never meets the mark inside.
    a->setParent(b);
    addSeparator("in-cycle", kAbove, "1000", b);
    addSeparator("root", kAbove, "3000");
    addAction("z", kCopy, "2000");
    save();
    EXPECT_EQ(m_coordinator->insertionPointSeparator()->identifier(), "root");
    // The action z is 0 and the separator is 1, and above it means its own index. The trashed
    // folder has the lowest key but is not counted, or the result would be 2.
    EXPECT_EQ(position(), (std::pair<QString, quint64>{QString(), 1}));
}

} // namespace
