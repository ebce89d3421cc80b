/*
 * Checks the layout tree: which snapshot items get a row, which names and commands the rows have,
 * what a filter lets through, and which deltas lead from one snapshot to the next. Trees are built
 * from snapshot items and the fixture's provider source, then queried, filtered through a
 * projection or reconciled to another snapshot. shapeOf and describe turn the results into
 * strings, so that one literal covers a whole tree or delta list. Deltas have to be read in order,
 * since each index counts in the state that the ones before it left.
 */
#include "Kes/actionspane/KesPrefsLayoutProjection.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"

#include "Kes/actionspane/ActionsPaneTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
const QString kSearch = QStringLiteral("app.kestrix.builtin.search");

class LayoutTreeTest : public ::testing::Test {
protected:
    LayoutTreeTest()
    {
        providers->add(kCopy, QStringLiteral("Copy"));
        // Rows of this provider have settings and duplication commands, rows of the Copy provider
        // have neither; the test of commands below relies on the difference.
        providers->add(kSearch, QStringLiteral("Search"), true);
    }
    // Builds a new tree on each call over the same provider source, so a test can start several
    // trees from one list of items.
    KesPrefsLayoutTree tree(QList<KesLayoutSnapshotItemPtr> roots)
    {
        return KesPrefsLayoutTree(KesLayoutSnapshot(std::move(roots)), providers);
    }
    std::shared_ptr<FakeProviderSource> providers = std::make_shared<FakeProviderSource>();
};

// "a,f(b,c)": the rows of a tree or projection by identifier.
template <typename Rows> QString shapeOf(const QList<KesPrefsItemInfoPtr> &items, const Rows &rows)
{
    QStringList parts;
    for (const KesPrefsItemInfoPtr &item : items) {
        // The children are asked of rows and not of the item, so a projection yields just those it
        // lets through. Whatever has a childrenForItem works here.
        const QList<KesPrefsItemInfoPtr> children = rows.childrenForItem(item);
        parts.append(item->layoutItemIdentifier() +
                     (children.isEmpty()
                          ? QString()
                          : QStringLiteral("(") + shapeOf(children, rows) + QStringLiteral(")")));
    }
    return parts.join(QLatin1Char(','));
}

// Writes a deletion as item, old parent and old index, an insertion as item, new parent and new
// index, and a move with both pairs. "move b -[2] f[1]" takes b from index 2 at the root to index
// 1 in f. The deltas are read after the tree has changed, so the row of a deletion must still be
// alive then.
QString describe(const QList<KesPrefsLayoutTreeDelta> &deltas)
{
    QStringList parts;
    for (const KesPrefsLayoutTreeDelta &delta : deltas) {
        auto parent = [](const KesPrefsItemInfoPtr &row) {
            // A null parent stands for the root.
            return row ? row->layoutItemIdentifier() : QStringLiteral("-");
        };
        switch (delta.kind()) {
        case KesPrefsLayoutTreeDelta::Kind::Delete:
            parts.append(QStringLiteral("delete %1 %2[%3]")
                             .arg(delta.item()->layoutItemIdentifier(), parent(delta.oldParent()))
                             .arg(delta.oldIndex()));
            break;
        case KesPrefsLayoutTreeDelta::Kind::Insert:
            parts.append(QStringLiteral("insert %1 %2[%3]")
                             .arg(delta.item()->layoutItemIdentifier(), parent(delta.targetParent()))
                             .arg(delta.newIndex()));
            break;
        case KesPrefsLayoutTreeDelta::Kind::Move:
            // Each further arg() fills the lowest number still open, so the calls must stay in the
            // order of %3, %4 and %5.
            parts.append(QStringLiteral("move %1 %2[%3] %4[%5]")
                             .arg(delta.item()->layoutItemIdentifier(), parent(delta.oldParent()))
                             .arg(delta.oldIndex())
                             .arg(parent(delta.targetParent()))
                             .arg(delta.newIndex()));
            break;
        }
    }
    return parts.join(QStringLiteral("; "));
}

// Besides uninstalled actions, an action without a provider identifier, one without an identifier
// of its own and the second one called "a" get no row. An identifier that no provider answers to
// is a different matter: the next test shows that it does give a row.
TEST_F(LayoutTreeTest, ActionsWithoutAnInstalledProviderHaveNoRowAndDoNotCountForIndexes)
{
    SnapshotItemFields uninstalled;
    uninstalled.templateAvailable = false;
    const KesPrefsLayoutTree layout = tree(
        {action("gone", kCopy, "Gone", uninstalled), action("none", QString(), "None"),
         folder("f", "Tools", {action("hidden", kCopy, "H", uninstalled), action("a", kCopy, "Copy")}),
         action("b", kSearch, "Search"), action("", kCopy, "Unnamed"), action("a", kCopy, "Copy again")});
    // Six items at the root leave two rows. b is at index 3 in the snapshot but at 1 here, because
    // the items left out are not counted.
    EXPECT_EQ(shapeOf(layout.rootItems(), layout), "f(a),b");
    // The first item with an identifier wins: the one inside f comes before the later one at the
    // root.
    EXPECT_EQ(layout.itemWithLayoutItemIdentifier("a")->displayName(), "Copy");
    EXPECT_EQ(layout.allItems().size(), 3);
    EXPECT_FALSE(layout.itemWithLayoutItemIdentifier("gone"));
    EXPECT_FALSE(layout.itemWithLayoutItemIdentifier("hidden"));
    // Null means that there is no such row, while an empty string that is not null means that the
    // row is at the root.
    EXPECT_TRUE(layout.parentIdentifierForItemIdentifier("hidden").isNull());
    EXPECT_EQ(layout.indexForItemIdentifier("f"), 0);
    EXPECT_EQ(layout.indexForItemIdentifier("a"), 0);
    EXPECT_EQ(layout.indexForItemIdentifier("b"), 1);
    // An unknown identifier gives 0 as well, so the index alone does not tell a missing row from a
    // first one.
    EXPECT_EQ(layout.indexForItemIdentifier("unknown"), 0);
    EXPECT_EQ(layout.parentIdentifierForItemIdentifier("f"), "");
    // Needed beside the comparison above, because a null QString also equals "".
    EXPECT_FALSE(layout.parentIdentifierForItemIdentifier("f").isNull());
    EXPECT_EQ(layout.parentIdentifierForItemIdentifier("a"), "f");
    EXPECT_FALSE(layout.parentItemForParentIdentifier(""));
    EXPECT_EQ(layout.parentItemForParentIdentifier("f"), layout.itemWithLayoutItemIdentifier("f"));
}

TEST_F(LayoutTreeTest, RowsTakeTheirCommandsFromTheProvider)
{
    const KesPrefsLayoutTree layout =
        tree({action("a", kCopy, "Copy"), action("s", kSearch, "Search"),
              action("u", "com.example.unknown", "Unknown"), folder("f", "Tools")});
    const auto copy = layout.itemWithLayoutItemIdentifier("a");
    EXPECT_EQ(copy->providerName(), "Copy");
    EXPECT_FALSE(copy->actionSettingsEnabled());
    EXPECT_FALSE(copy->duplicationCommandsEnabled());
    EXPECT_FALSE(copy->providerHasViewableSource());
    const auto search = layout.itemWithLayoutItemIdentifier("s");
    EXPECT_TRUE(search->actionSettingsEnabled());
    EXPECT_TRUE(search->duplicationCommandsEnabled());
    // An unknown provider still gives a row, with nothing of its own.
    const auto unknown = layout.itemWithLayoutItemIdentifier("u");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->providerName(), "");
    EXPECT_TRUE(unknown->providerIcon()->isNoIcon());
    // A folder has no provider to take settings from.
    EXPECT_FALSE(layout.itemWithLayoutItemIdentifier("f")->actionSettingsEnabled());
}

TEST_F(LayoutTreeTest, UnnamedSeparatorsAreNamedByStyle)
{
    const KesPrefsLayoutTree layout =
        tree({separator("s0", 0), separator("s1", 1), separator("s7", 7), separator("named", 1, 0, "Mine")});
    EXPECT_EQ(layout.itemWithLayoutItemIdentifier("s0")->displayName(), "Section Break");
    EXPECT_EQ(layout.itemWithLayoutItemIdentifier("s1")->displayName(), "Page Break");
    // A style without a name of its own is called the same as style 0.
    EXPECT_EQ(layout.itemWithLayoutItemIdentifier("s7")->displayName(), "Section Break");
    // A given name goes before the style: this one has style 1 and would otherwise be a "Page
    // Break".
    EXPECT_EQ(layout.itemWithLayoutItemIdentifier("named")->displayName(), "Mine");
    EXPECT_EQ(layout.itemWithLayoutItemIdentifier("s1")->separatorStyle(), 1);
}

TEST_F(LayoutTreeTest, OnlyFoldersWithoutActionsOrFoldersAtAnyDepthAreDeletable)
{
    SnapshotItemFields uninstalled;
    uninstalled.templateAvailable = false;
    // A subfolder holds its parent back even if it is empty itself: inner can be deleted, nested
    // cannot. Separators never count, neither directly in a folder nor further down.
    const KesPrefsLayoutTree layout = tree({
        folder("empty", "Empty"),
        folder("separators", "Separators", {separator("x1"), separator("x2", 1)}),
        folder("action", "Action", {action("a1", kCopy, "Copy")}),
        folder("nested", "Nested", {folder("inner", "Inner")}),
        folder("deep", "Deep", {folder("mid", "Mid", {separator("x3")})}),
        // What the user cannot see does not hold the folder back.
        folder("hidden", "Hidden", {action("h1", kCopy, "Copy", uninstalled)}),
        action("a2", kCopy, "Copy"),
        separator("x4"),
    });
    // The condition applies to folders only, so the action a2 and the separator x4 are deletable
    // as they stand.
    const QList<std::pair<QString, bool>> cases = {
        {"empty", true}, {"separators", true}, {"action", false}, {"nested", false}, {"inner", true},
        {"deep", false}, {"mid", true},        {"hidden", true},  {"a2", true},      {"x4", true},
    };
    for (const auto &[identifier, deletable] : cases) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_EQ(layout.itemWithLayoutItemIdentifier(identifier)->isDeletable(), deletable);
    }
}

TEST_F(LayoutTreeTest, FilterTable)
{
    SnapshotItemFields renamed;
    // This is what makes the row count as renamed. A display name unlike the provider's is not
    // enough, as the row "plain" shows in the table below.
    renamed.rawName = QStringLiteral("Grab");
    const KesPrefsLayoutTree layout = tree({
        folder("tools", "Tools",
               {action("copy", kCopy, "Copy"), action("search", kSearch, "Search"),
                folder("sub", "Sub", {action("deep", kSearch, "Search")})}),
        folder("misc", "Misc", {separator("sep", 0, 0, "Copy line"), action("grab", kCopy, "Grab", renamed)}),
        separator("copysep", 1, 0, "copy"),
        action("plain", kSearch, "Find"),
    });
    // A provider's name counts for renamed rows only: "search" does not find plain, which is
    // called "Find" and belongs to the Search provider, but "copy" finds grab. The same query
    // keeps sub, which does not match, for the sake of deep inside it.
    const QList<std::pair<QString, QString>> cases = {
        {QString(), "tools(copy,search,sub(deep)),misc(sep,grab),copysep,plain"},
        {"", "tools(copy,search,sub(deep)),misc(sep,grab),copysep,plain"},
        // Separators never pass; the renamed action passes by its extension's name; case is ignored.
        {"COPY", "tools(copy),misc(grab)"},
        // A folder that matches itself shows only its descendants that pass on their own.
        {"tool", "tools"},
        {"sub", "tools(sub)"},
        {"search", "tools(search,sub(deep))"},
        {"gra", "misc(grab)"},
        {"nothing", ""},
    };
    for (const auto &[query, expected] : cases) {
        SCOPED_TRACE(query.toStdString());
        const KesPrefsLayoutProjection projection(layout, query);
        EXPECT_EQ(shapeOf(projection.rootItems(), projection), expected);
        // The projection holds the tree's own rows.
        for (const KesPrefsItemInfoPtr &item : projection.rootItems())
            EXPECT_EQ(item, layout.itemWithLayoutItemIdentifier(item->layoutItemIdentifier()));
    }
}

TEST_F(LayoutTreeTest, ReconcileKeepsRowObjectsAndUpdatesThemInPlace)
{
    KesPrefsLayoutTree layout = tree({action("a", kCopy, "Copy"), folder("f", "Tools")});
    // Held across the reconcile, so that the checks below can tell an updated row from a new one
    // with the same identifier.
    const KesPrefsItemInfoPtr row = layout.itemWithLayoutItemIdentifier("a");
    SnapshotItemFields renamed;
    renamed.rawName = QStringLiteral("Grab");
    const auto deltas = layout.reconcileToSnapshot(
        KesLayoutSnapshot({folder("f", "Tools"), action("a", kCopy, "Grab", renamed)}));
    // Lifting f to the front is enough: a slides from 0 to 1 without a delta of its own. Its new
    // name brings no delta either, so a change of content has to be read from the row.
    EXPECT_EQ(describe(deltas), "move f -[1] -[0]");
    EXPECT_EQ(layout.itemWithLayoutItemIdentifier("a"), row);
    EXPECT_EQ(row->displayName(), "Grab");
    EXPECT_EQ(row->localizedLowercaseName(), "grab");
}

// Deletions come first, then moves, then insertions. A row therefore cannot be moved out of a
// folder that is already gone, nor into one that has yet to come, and such crossings appear as a
// deletion or an insertion instead.
TEST_F(LayoutTreeTest, DeltaOrdering)
{
    // Root indexes at the start are a 0, b 1, c 2, d 3 and f 4. Several cases reuse these items
    // for the parts that stay the same.
    const QList<KesLayoutSnapshotItemPtr> start = {
        action("a", kCopy, "A"),
        action("b", kCopy, "B"),
        action("c", kCopy, "C"),
        action("d", kCopy, "D"),
        folder("f", "F", {action("f1", kCopy, "F1"), action("f2", kCopy, "F2")}),
    };
    struct Case {
        const char *name;
        QList<KesLayoutSnapshotItemPtr> next;
        QString deltas;
        QString shape;
    };
    // The mixed case step by step: without f1 and c the rows are a,b,d,f(f2). Moving d from 2 to 0
    // gives d,a,b,f(f2), moving b from 2 into f at 1 gives d,a,f(f2,b), and new goes in at 2 for
    // d,a,new,f(f2,b). In the first case d is deleted at 2 and not at 3, because b has already
    // left.
    const QList<Case> cases = {
        {"two siblings deleted: each index counts after the one before",
         {action("a", kCopy, "A"), action("c", kCopy, "C"), start[4]},
         "delete b -[1]; delete d -[2]",
         "a,c,f(f1,f2)"},
        {"a folder deleted with its children is one delta",
         {start[0], start[1], start[2], start[3]},
         "delete f -[4]",
         "a,b,c,d"},
        {"a folder inserted with its children is one delta",
         {start[0], start[1], start[2], start[3], start[4], folder("g", "G", {action("g1", kCopy, "G1")})},
         "insert g -[5]",
         "a,b,c,d,f(f1,f2),g(g1)"},
        {"deletions, then moves, then insertions",
         {action("d", kCopy, "D"), action("a", kCopy, "A"), action("new", kCopy, "N"),
          folder("f", "F", {action("f2", kCopy, "F2"), action("b", kCopy, "B")})},
         "delete f1 f[0]; delete c -[2]; move d -[2] -[0]; move b -[2] f[1]; insert new -[2]",
         "d,a,new,f(f2,b)"},
        {"a child moved out of a folder deleted in the same change comes back as an insert",
         {start[0], start[1], start[2], start[3], action("f1", kCopy, "F1")},
         "delete f -[4]; insert f1 -[4]",
         "a,b,c,d,f1"},
        {"a row moved into a folder inserted in the same change goes out and comes with the folder",
         {start[0], start[2], start[3], start[4], folder("g", "G", {action("b", kCopy, "B")})},
         "delete b -[1]; insert g -[4]",
         "a,c,d,f(f1,f2),g(b)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reconciling changes the tree, so each case needs a fresh one.
        KesPrefsLayoutTree layout = tree(start);
        EXPECT_EQ(describe(layout.reconcileToSnapshot(KesLayoutSnapshot(c.next))), c.deltas);
        // The tree must have reached the new state by itself; the deltas are only for those who
        // follow it.
        EXPECT_EQ(shapeOf(layout.rootItems(), layout), c.shape);
    }
}

TEST_F(LayoutTreeTest, SingleRowReconciles)
{
    const QList<KesLayoutSnapshotItemPtr> start = {action("a", kCopy, "A"), action("b", kCopy, "B"),
                                                   folder("f", "F", {action("c", kCopy, "C")})};
    {
        KesPrefsLayoutTree layout = tree(start);
        const KesPrefsItemInfoPtr row = layout.itemWithLayoutItemIdentifier("a");
        // A row that stays where it is: no delta, but its content follows.
        EXPECT_FALSE(layout.reconcileMoveOfItemWithIdentifier(
            "a", KesLayoutSnapshot({action("a", kCopy, "A2"), start[1], start[2]})));
        EXPECT_EQ(row->displayName(), "A2");
        // This snapshot keeps the name "A2" from the step before, so the move is the only
        // difference.
        const auto move = layout.reconcileMoveOfItemWithIdentifier(
            "a", KesLayoutSnapshot(
                     {start[1], folder("f", "F", {action("c", kCopy, "C"), action("a", kCopy, "A2")})}));
        ASSERT_TRUE(move);
        // Both indexes count without the other place: a leaves 0 at the root and lands behind c in
        // f.
        EXPECT_EQ(describe({*move}), "move a -[0] f[1]");
        EXPECT_EQ(shapeOf(layout.rootItems(), layout), "b,f(c,a)");
        EXPECT_EQ(layout.itemWithLayoutItemIdentifier("a"), row);
    }
    {
        KesPrefsLayoutTree layout = tree(start);
        // No result, because the tree already has a row a.
        EXPECT_FALSE(layout.reconcileInsertionOfItemWithIdentifier("a", KesLayoutSnapshot(start)));
        const auto insert = layout.reconcileInsertionOfItemWithIdentifier(
            "n", KesLayoutSnapshot({start[0], start[1],
                                    folder("f", "F", {action("n", kCopy, "N"), start[2]->children()[0]})}));
        ASSERT_TRUE(insert);
        EXPECT_EQ(describe({*insert}), "insert n f[0]");
        EXPECT_FALSE(layout.reconcileDeletionOfItemWithIdentifier("missing", KesLayoutSnapshot(start)));
        // b is still in the snapshot, so there is nothing to delete.
        EXPECT_FALSE(layout.reconcileDeletionOfItemWithIdentifier("b", KesLayoutSnapshot(start)));
        const auto deletion =
            layout.reconcileDeletionOfItemWithIdentifier("b", KesLayoutSnapshot({start[0], start[2]}));
        ASSERT_TRUE(deletion);
        EXPECT_EQ(describe({*deletion}), "delete b -[1]");
        // n was inserted above and is in none of the snapshots after that. It is gone from the
        // tree although no returned delta names it: the result tells only of the row asked for, so
        // a snapshot that differs in more than that row changes rows without reporting them.
        EXPECT_EQ(shapeOf(layout.rootItems(), layout), "a,f(c)");
    }
}

} // namespace
