/*
 * Fills a real store with a few rows per test and checks what the layout store's queries answer.
 * The tests turn on two notions: a live row is not trashed itself, while a reachable one also has
 * a chain of parents that leads to the root without a trashed folder or a loop. Most tests save
 * before they query, though pending rows count as well. The last ones cover saving, rolling back,
 * and the behaviour once the store underneath is closed.
 */
#include "KesLayoutTestSupport.h"

#include "Kes/shell/core/KesCoreDataManager.h"

namespace {

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");

class KesLayoutStoreFixtureTest : public KesLayoutStoreTest {};

// Keys order as numbers: 250 comes before 1000, where comparing the digits as text would reverse
// them. Rows with equal keys fall back on the identifier, so a comes before b although it was
// added later.
TEST_F(KesLayoutStoreFixtureTest, ChildrenComeInLayoutOrderWithoutTrashedRows)
{
    Item folder = addFolder("f", "500");
    addAction("b", kCopy, "1000", folder);
    addAction("a", kCopy, "1000", folder); // equal keys: by identifier
    addAction("c", kCopy, "250", folder);
    // With the lowest key of all, this row would head the list if trashed rows were not left out.
    trash(addAction("d", kCopy, "1", folder));
    addAction("r2", kCopy, "2000");
    addAction("r1", kCopy, "1000.5");
    save();

    EXPECT_EQ(identifiers(m_store->layoutItemsWithParent(folder)), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(identifiers(m_store->rootLayoutItems()), (QStringList{"f", "r1", "r2"}));
    // Unsaved changes count too: the edits of a layout change read their own rows.
    addAction("r0", kCopy, "0.000001");
    EXPECT_EQ(identifiers(m_store->rootLayoutItems()), (QStringList{"r0", "f", "r1", "r2"}));
}

TEST_F(KesLayoutStoreFixtureTest, ARowUnderATrashedFolderIsLiveButNotReachable)
{
    Item trashedFolder = addFolder("t", "1000");
    trash(trashedFolder);
    // Only the outermost folder is trashed. The folder and the action below carry no date
    // themselves, so they count as live, and only a walk up the parents shows that they are out of
    // reach.
    Item inner = addFolder("i", "1000", trashedFolder);
    Item orphan = addAction("o", kCopy, "1000", inner);
    Item kept = addAction("k", kCopy, "2000");
    save();

    QStringList live = identifiers(m_store->liveLayoutItems());
    live.sort();
    EXPECT_EQ(live, (QStringList{"i", "k", "o"}));
    EXPECT_EQ(identifiers(m_store->reachableCanonicalActionLayoutItems()), (QStringList{"k"}));
    // The walk passes the live folder in between and answers the trashed one two levels up.
    EXPECT_EQ(KesLayoutStore::nearestTrashedAncestorOfLayoutItem(orphan), trashedFolder);
    EXPECT_FALSE(KesLayoutStore::layoutItemIsReachable(orphan));
    EXPECT_FALSE(KesLayoutStore::layoutItemIsReachable(trashedFolder));
    EXPECT_FALSE(KesLayoutStore::layoutItemIsReachable(nullptr));
    EXPECT_TRUE(KesLayoutStore::layoutItemIsReachable(kept));
    // Filters the list it is given: the inner folder and its action drop out, the row at the root
    // remains.
    EXPECT_EQ(identifiers(KesLayoutStore::reachableItemsFromLiveItems({orphan, kept, inner})),
              (QStringList{"k"}));
}

TEST_F(KesLayoutStoreFixtureTest, AParentCycleEndsTheWalkAndIsNotReachable)
{
    // Concurrent moves on two machines can leave A in B and B in A.
    Item a = addFolder("a", "1000");
    Item b = addFolder("b", "1000", a);
    // The second half of the loop: b was created inside a, and now a goes inside b, so neither has
    // a way to the root.
    a->setParent(b);
    Item inside = addAction("x", kCopy, "1000", b);
    save();

    // From A the walk meets B, A, then B again: B is answered.
    EXPECT_EQ(KesLayoutStore::nearestTrashedAncestorOfLayoutItem(a), b);
    // From x the walk meets b, a, then b again and stops there. The answer is a row that is not
    // trashed: a result other than null means "not reachable", not that the row has a trash date.
    EXPECT_EQ(KesLayoutStore::nearestTrashedAncestorOfLayoutItem(inside), b);
    EXPECT_FALSE(KesLayoutStore::layoutItemIsReachable(a));
    EXPECT_FALSE(KesLayoutStore::layoutItemIsReachable(inside));
    EXPECT_TRUE(m_store->reachableCanonicalActionLayoutItems().isEmpty());
    EXPECT_EQ(m_store->numberOfReachableActionLayoutItemsReferencingProviderIdentifier(kCopy), 0u);
    EXPECT_FALSE(m_store->hasPersistedLayoutItems()) << "nothing of the cycle is at the root";
}

TEST_F(KesLayoutStoreFixtureTest, FindsRowsByIdentifierTrashedOnesIncluded)
{
    Item trashed = addAction("gone", kCopy, "1000");
    trash(trashed);
    save();
    EXPECT_EQ(m_store->layoutItemWithIdentifier("gone"), trashed);
    EXPECT_FALSE(m_store->layoutItemWithIdentifier("missing"));
    // A null and an empty identifier find nothing, like one that does not exist.
    EXPECT_FALSE(m_store->layoutItemWithIdentifier(QString()));
    EXPECT_FALSE(m_store->layoutItemWithIdentifier(""));
    EXPECT_TRUE(m_store->rootLayoutItems().isEmpty());
    EXPECT_FALSE(m_store->hasPersistedLayoutItems()) << "only trashed rows: empty";
}

// Two rows count: a, although disabled, and b, although not canonical. c is trashed, d lies in a
// trashed folder, s is a separator and e belongs to another provider.
TEST_F(KesLayoutStoreFixtureTest, CountsReachableActionsOfAProvider)
{
    Item disabled = addAction("a", kCopy, "1000");
    disabled->setEnabled(false);
    Item instance = addAction("b", kCopy, "2000");
    instance->setCanonical(false);
    trash(addAction("c", kCopy, "3000"));
    Item trashedFolder = addFolder("f", "4000");
    trash(trashedFolder);
    addAction("d", kCopy, "1000", trashedFolder);
    addSeparator("s", kCopy, "5000"); // a separator's flags are no provider
    addAction("e", "other", "6000");
    save();

    EXPECT_EQ(m_store->numberOfReachableActionLayoutItemsReferencingProviderIdentifier(kCopy), 2u);
    EXPECT_EQ(m_store->numberOfReachableActionLayoutItemsReferencingProviderIdentifier(""), 0u);
    EXPECT_EQ(m_store->numberOfReachableActionLayoutItemsReferencingProviderIdentifier("none"), 0u);
}

// One second before the cutoff is listed; the cutoff itself and one second after are not. The
// remaining trashed rows are a day old and fail for other reasons: one action has an empty
// identifier, and the folder and the separator are no actions.
TEST_F(KesLayoutStoreFixtureTest, ListsActionsTrashedStrictlyBeforeADate)
{
    const QDateTime cutoff = QDateTime::fromString("2026-01-10T00:00:00Z", Qt::ISODate);
    trash(addAction("before", kCopy, "1000"), cutoff.addSecs(-1));
    trash(addAction("at", kCopy, "2000"), cutoff);
    trash(addAction("after", kCopy, "3000"), cutoff.addSecs(1));
    trash(addAction("", kCopy, "4000"), cutoff.addDays(-1));
    trash(addFolder("folder", "5000"), cutoff.addDays(-1));
    trash(addSeparator("separator", QString(), "6000"), cutoff.addDays(-1));
    addAction("live", kCopy, "7000");
    save();

    EXPECT_EQ(m_store->actionIdentifiersTrashedBefore(cutoff), (QStringList{"before"}));
}

// Only the live separator with a token is expected; the plain one has none and the third is
// trashed.
TEST_F(KesLayoutStoreFixtureTest, SeparatorsWithFlagsAreListed)
{
    addSeparator("plain", QString(), "1000");
    addSeparator("flagged", "app.kestrix.separator.pagebreak", "2000");
    trash(addSeparator("trashed", "app.kestrix.separator.pagebreak", "3000"));
    save();
    EXPECT_EQ(identifiers(m_store->liveSeparatorLayoutItemsWithStorageToken()), (QStringList{"flagged"}));
}

TEST_F(KesLayoutStoreFixtureTest, SavesIntoTheHistoryAndRollsBack)
{
    addAction("a", kCopy, "1000");
    save();
    KesErrorPtr error;
    const auto history = m_context->fetchHistory(std::nullopt, &error);
    ASSERT_TRUE(history) << text(error);
    ASSERT_FALSE(history->isEmpty());
    // The last entry of the history belongs to the save above, so its author shows that the
    // store's own saves are marked.
    EXPECT_EQ(history->last().author, KesCoreDataManager::kTransactionAuthor);

    // Never saved, so the rollback removes the row altogether, while the saved one stays.
    addAction("b", kCopy, "2000");
    m_store->rollback();
    EXPECT_EQ(identifiers(m_store->rootLayoutItems()), (QStringList{"a"}));
    EXPECT_FALSE(m_context->hasChanges());
}

TEST_F(KesLayoutStoreFixtureTest, FailedFetchesAreLoggedAndAnswerEmpty)
{
    Item row = addAction("a", kCopy, "1000");
    save();
    // The objects outlive the closing, so each query below runs into a real fetch error and has to
    // answer with an empty result instead of failing.
    closeStore();

    EXPECT_TRUE(m_store->rootLayoutItems().isEmpty());
    EXPECT_TRUE(m_store->liveLayoutItems().isEmpty());
    EXPECT_TRUE(m_store->reachableCanonicalActionLayoutItems().isEmpty());
    EXPECT_TRUE(m_store->liveSeparatorLayoutItemsWithStorageToken().isEmpty());
    EXPECT_FALSE(m_store->layoutItemWithIdentifier("zz"));
    EXPECT_EQ(m_store->numberOfReachableActionLayoutItemsReferencingProviderIdentifier(kCopy), 0u);
    EXPECT_TRUE(m_store->actionIdentifiersTrashedBefore(QDateTime::currentDateTimeUtc()).isEmpty());
    // In the order of the calls above, one line for each; a query added or moved there needs its
    // prefix in the same place here.
    const QStringList prefixes{
        "[ERROR] KesLayoutStore: Failed to fetch layout items: ",
        "[ERROR] KesLayoutStore: Failed to fetch live layout items: ",
        "[ERROR] KesLayoutStore: Failed to fetch canonical action layout items: ",
        "[ERROR] KesLayoutStore: Failed to fetch separator layout items: ",
        "[ERROR] KesLayoutStore: Failed to fetch layout item zz: ",
        "[ERROR] KesLayoutStore: Failed to fetch layout items for provider app.kestrix.builtin.copy: ",
        "[ERROR] KesLayoutStore: Failed to fetch action items trashed before ",
    };
    const QStringList lines = m_log.lines();
    // The ASSERT also guards the loop, which indexes both lists by the same number.
    ASSERT_EQ(lines.size(), prefixes.size()) << lines.join("\n").toStdString();
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(prefixes[i])) << lines[i].toStdString();

    KesErrorPtr error;
    // The change gives the save something to write, so that it has to turn to the closed store and
    // fail.
    row->setName("renamed");
    EXPECT_FALSE(m_store->save(&error));
    EXPECT_TRUE(error) << "the store's error comes back";
}

} // namespace
