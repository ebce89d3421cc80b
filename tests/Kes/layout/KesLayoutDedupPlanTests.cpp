/*
 * Checks which identifiers a dedup plan names as losers and which as demotions, for action rows
 * made in the base fixture's store. rows() turns short specs into items in the order given, and
 * the table test runs each case through every order, discarding the items after each round. The
 * other two tests cover the choice of the earliest row and a plan over the rows the store itself
 * counts as reachable.
 */
#include "KesLayoutTestSupport.h"

#include "Kes/layout/KesLayoutDedupPlan.h"

#include <algorithm>
#include <vector>

namespace {

struct Row {
    const char *identifier;
    const char *provider; // null: none
    // Null leaves the digest unset, while "" stores an empty one; the expected plans treat both as
    // having no digest.
    const char *digest;   // null: none
};

class KesLayoutDedupPlanTest : public KesLayoutStoreTest {
protected:
    QList<Item> rows(const std::vector<Row> &specs)
    {
        QList<Item> items;
        for (const Row &spec : specs) {
            Item item = addAction(QString::fromLatin1(spec.identifier),
                                  spec.provider ? QString::fromLatin1(spec.provider) : QString(), "1000");
            if (spec.digest)
                item->setOptionDigest(QString::fromLatin1(spec.digest));
            items.append(item);
        }
        return items;
    }
    static QStringList sorted(const QSet<QString> &set)
    {
        // A QSet has no fixed iteration order, so it is sorted before it is compared with the
        // lists written in the cases.
        QStringList list(set.begin(), set.end());
        list.sort();
        return list;
    }
};

TEST_F(KesLayoutDedupPlanTest, KeepsTheOldestOfEachValueSetAndOneCanonicalPerProvider)
{
    // In "three value sets" 03 and 04 share X, so 04 loses; 01, 03 and 05 then differ in digest,
    // so the oldest, 01, stays canonical and 03 and 05 are demoted. A row without a digest loses
    // to one with a digest even when it is older, as 01 and 02 do in "none beside an empty
    // digest".
    const struct {
        const char *name;
        std::vector<Row> rows;
        QStringList losers;
        QStringList demotions;
    } cases[] = {
        {"equal digests", {{"02", "p", "X"}, {"01", "p", "X"}}, {"02"}, {}},
        {"different digests", {{"01", "p", "X"}, {"02", "p", "Y"}}, {}, {"02"}},
        {"X, X and none", {{"03", "p", nullptr}, {"02", "p", "X"}, {"01", "p", "X"}}, {"02", "03"}, {}},
        {"none beside an empty digest",
         {{"01", "p", ""}, {"02", "p", nullptr}, {"03", "p", "X"}},
         {"01", "02"},
         {}},
        {"all without digest",
         {{"03", "p", nullptr}, {"01", "p", nullptr}, {"02", "p", ""}},
         {"02", "03"},
         {}},
        {"no provider", {{"01", nullptr, "X"}, {"02", nullptr, "X"}, {"03", "", nullptr}}, {}, {}},
        {"providers apart", {{"01", "p", "X"}, {"02", "q", "X"}}, {}, {}},
        {"three value sets",
         {{"05", "p", "Z"}, {"01", "p", "Y"}, {"03", "p", "X"}, {"04", "p", "X"}, {"02", "q", nullptr}},
         {"04"},
         {"03", "05"}},
        {"empty", {}, {}, {}},
        {"nameless rows name no loser", {{"01", "p", "X"}, {"02", "p", "X"}, {"", "p", nullptr}}, {"02"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> order = c.rows;
        // std::next_permutation reaches every order only when it starts from the sorted one and
        // uses the same comparison; it returns false once it wraps round. Three rows give 6
        // rounds, five give 120, and the empty case runs once.
        std::sort(order.begin(), order.end(),
                  [](const Row &a, const Row &b) { return qstrcmp(a.identifier, b.identifier) < 0; });
        // Every order of the input gives the same plan: two machines agree whatever their fetch order.
        do {
            const QList<Item> input = rows(order);
            const KesLayoutDedupPlan plan = KesMakeLayoutDedupPlan(input);
            EXPECT_EQ(sorted(plan.loserIdentifiers()), c.losers);
            EXPECT_EQ(sorted(plan.demotionIdentifiers()), c.demotions);
            EXPECT_EQ(KesLayoutDedupLoserIdentifiers(input), plan.loserIdentifiers());
            // Discards the unsaved items, so that the next order can add the same identifiers
            // again.
            m_context->rollback();
        } while (std::next_permutation(order.begin(), order.end(), [](const Row &a, const Row &b) {
            return qstrcmp(a.identifier, b.identifier) < 0;
        }));
    }
}

TEST_F(KesLayoutDedupPlanTest, TheEarliestRowHasTheLowestIdentifier)
{
    const QList<Item> items = rows({{"01hb", "p", nullptr}, {"01ha", "p", nullptr}, {"01hz", "p", nullptr}});
    EXPECT_EQ(KesEarliestLayoutItem(items)->identifier(), "01ha");
    // Plain code-unit order: upper case before lower case, no locale.
    const QList<Item> cased = rows({{"a", "p", nullptr}, {"B", "p", nullptr}});
    EXPECT_EQ(KesEarliestLayoutItem(cased)->identifier(), "B");
    // A missing identifier counts as the empty one; on a tie the earlier row stays.
    Item first = addAction(QString(), "p", "1000");
    Item second = addAction(QString(), "p", "1000");
    EXPECT_EQ(KesEarliestLayoutItem({items[0], first, second}), first);
    EXPECT_FALSE(KesEarliestLayoutItem({}));
}

TEST_F(KesLayoutDedupPlanTest, PlansOverTheStoresReachableCanonicalActions)
{
    addAction("01", "p", "1000");
    addAction("02", "p", "2000");
    Item folder = addFolder("f", "3000");
    trash(folder);
    addAction("00", "p", "1000", folder); // unreachable: takes no part although oldest
    save();
    const KesLayoutDedupPlan plan = KesMakeLayoutDedupPlan(m_store->reachableCanonicalActionLayoutItems());
    // Had 00 taken part, it would have been kept as the oldest and 01 would be a loser too.
    EXPECT_EQ(sorted(plan.loserIdentifiers()), (QStringList{"02"}));
    EXPECT_TRUE(plan.demotionIdentifiers().isEmpty());
}

} // namespace
