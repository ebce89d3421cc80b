// The difference between two snapshots: insertions, deletions, the fewest moves that explain a new
// order, moves between folders, and which fields count as a change of content.

#include "Kes/layout/KesLayoutSnapshotDiff.h"
#include "Kes/popup/KesIcon.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The fields a case may vary. rawName starts out null, not merely empty, which one of the content
// cases depends on.
struct Fields {
    QString name = QStringLiteral("shown");
    QString rawName;
    qint32 kind = 1;
    bool enabled = true;
};

// Builds a new object on each call with everything outside Fields held constant. Two items of one
// identifier are thus equal in value but never the same pointer, so a diff that compared pointers
// would report changes where the tests expect none.
KesLayoutSnapshotItemPtr item(const QString &identifier, QList<KesLayoutSnapshotItemPtr> children = {},
                              const Fields &fields = {})
{
    return std::make_shared<const KesLayoutSnapshotItem>(
        identifier, fields.kind, QStringLiteral("p"), QString(), QString(), fields.rawName, QString(),
        QString(), fields.name, nullptr, 1, 0, 0, true, true, fields.enabled, std::move(children));
}

QList<KesLayoutSnapshotItemPtr> items(const QStringList &identifiers)
{
    QList<KesLayoutSnapshotItemPtr> out;
    for (const QString &identifier : identifiers)
        out.append(item(identifier));
    return out;
}

// A QSet has no dependable order. The result is sorted by name, so the expected lists in the
// tables have to be alphabetical too.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Items present on both sides that keep their relative order stay put and the rest count as moved.
// From a b c d to d y a c, b is deleted and y inserted; of a c d against d a c the longest common
// run is a c, so only d moved.
TEST(KesLayoutSnapshotDiffTest, TheFewestMovesExplainANewOrder)
{
    // Where several answers are equally short, the table fixes one: the item that came first
    // before stays. A swap of a and b therefore moves b, and a full reversal of a b c moves b and
    // c.
    const struct {
        const char *name;
        QStringList before;
        QStringList after;
        QStringList moved;
        QStringList inserted;
        QStringList deleted;
    } cases[] = {
        {"the same order", {"a", "b", "c"}, {"a", "b", "c"}, {}, {}, {}},
        {"a swap moves the later one", {"a", "b"}, {"b", "a"}, {"b"}, {}, {}},
        {"the last to the front", {"a", "b", "c"}, {"c", "a", "b"}, {"c"}, {}, {}},
        {"the first to the end", {"a", "b", "c"}, {"b", "c", "a"}, {"a"}, {}, {}},
        {"reversed", {"a", "b", "c"}, {"c", "b", "a"}, {"b", "c"}, {}, {}},
        {"an insertion moves nobody", {"a", "b"}, {"a", "x", "b"}, {}, {"x"}, {}},
        {"a deletion moves nobody", {"a", "x", "b"}, {"a", "b"}, {}, {}, {"x"}},
        {"both and a move", {"a", "b", "c", "d"}, {"d", "y", "a", "c"}, {"d"}, {"y"}, {"b"}},
        {"empty to empty", {}, {}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The lists sit in a folder that is the same on both sides, so f itself must not turn up
        // in the results; the check at the root level further down covers the lists without a
        // folder.
        const KesLayoutSnapshot before({item("f", items(c.before))});
        const KesLayoutSnapshot after({item("f", items(c.after))});
        const KesLayoutSnapshotDiff diff = KesLayoutSnapshotDiffBetween(before, after);
        EXPECT_EQ(sorted(diff.movedIdentifiers()), c.moved);
        EXPECT_EQ(sorted(diff.insertedIdentifiers()), c.inserted);
        EXPECT_EQ(sorted(diff.deletedIdentifiers()), c.deleted);
        EXPECT_TRUE(diff.contentChangedIdentifiers().isEmpty());
        EXPECT_EQ(diff.isEmpty(), c.moved.isEmpty() && c.inserted.isEmpty() && c.deleted.isEmpty());
        // The same at the root level.
        EXPECT_EQ(sorted(KesLayoutSnapshotDiffBetween(KesLayoutSnapshot(items(c.before)),
                                                      KesLayoutSnapshot(items(c.after)))
                             .movedIdentifiers()),
                  c.moved);
    }
}

TEST(KesLayoutSnapshotDiffTest, AMoveBetweenFoldersIsAParentChangeOnly)
{
    // a goes from the root into f, between x and y. The positions of b, f and y shift as a result,
    // but their parents and their order among the siblings that remain do not, so a alone is
    // reported.
    const KesLayoutSnapshot before({item("a"), item("b"), item("f", {item("x"), item("y")})});
    const KesLayoutSnapshot after({item("b"), item("f", {item("x"), item("a"), item("y")})});
    const KesLayoutSnapshotDiff diff = KesLayoutSnapshotDiffBetween(before, after);
    EXPECT_EQ(sorted(diff.movedIdentifiers()), QStringList{"a"});

    // An item that leaves a folder and comes back at the root under another order.
    const KesLayoutSnapshot out({item("f", {item("x")}), item("y")});
    // Compared with the first snapshot, y has left f for the root, while x keeps its place in f. a
    // and b are nowhere in the new one and so are deleted, not moved.
    const KesLayoutSnapshotDiff moves = KesLayoutSnapshotDiffBetween(before, out);
    EXPECT_EQ(sorted(moves.movedIdentifiers()), (QStringList{"y"}));
    EXPECT_EQ(sorted(moves.deletedIdentifiers()), (QStringList{"a", "b"}));
}

TEST(KesLayoutSnapshotDiffTest, ContentChangesAreTheShownFieldsOnly)
{
    using Change = std::function<void(Fields &)>;
    // The raw name case is the subtle one: QString's == calls a null and an empty string equal, so
    // the comparison has to look at isNull() as well to see that change.
    const struct {
        const char *name;
        Change change;
        bool changed;
    } cases[] = {
        {"nothing", [](Fields &) {}, false},
        {"the shown name", [](Fields &f) { f.name = "other"; }, true},
        {"a nil raw name becomes empty", [](Fields &f) { f.rawName = QStringLiteral(""); }, true},
        {"the kind", [](Fields &f) { f.kind = 2; }, true},
        {"the enabled state", [](Fields &f) { f.enabled = false; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fields fields;
        c.change(fields);
        const KesLayoutSnapshot before({item("a")});
        const KesLayoutSnapshot after({item("a", {}, fields)});
        const KesLayoutSnapshotDiff diff = KesLayoutSnapshotDiffBetween(before, after);
        // The full diff and the function that compares content alone have to agree on each case.
        EXPECT_EQ(diff.contentChangedIdentifiers().contains("a"), c.changed);
        EXPECT_EQ(KesContentChangedIdentifiers(before, after).contains("a"), c.changed);
        EXPECT_TRUE(diff.movedIdentifiers().isEmpty());
    }

    // The icon is drawn from the specifier, which the raw icon carries: the icon object alone is no change.
    const auto withIcon = std::make_shared<const KesLayoutSnapshotItem>(
        "a", 1, "p", QString(), QString(), QString(), QString(), QString(), "shown", KesIcon::noIcon(), 1, 0,
        0, true, true, true, QList<KesLayoutSnapshotItemPtr>{});
    // Apart from the icon object this item has the same values as item("a"), so an empty diff
    // shows that the icon was left out of the comparison.
    EXPECT_TRUE(KesLayoutSnapshotDiffBetween(KesLayoutSnapshot({item("a")}), KesLayoutSnapshot({withIcon}))
                    .isEmpty());
}

// An item without identifier cannot be matched between snapshots. The structural diff stops there
// and misses the renamed x below it, while KesContentChangedIdentifiers goes on down and finds it.
TEST(KesLayoutSnapshotDiffTest, OnlyTheContentComparisonLooksBelowItemsWithoutIdentifier)
{
    Fields renamed;
    renamed.name = "renamed";
    const KesLayoutSnapshot before({item("", {item("x")}), item("a")});
    const KesLayoutSnapshot after({item("", {item("x", {}, renamed)}), item("a")});
    EXPECT_TRUE(KesLayoutSnapshotDiffBetween(before, after).isEmpty());
    EXPECT_EQ(sorted(KesContentChangedIdentifiers(before, after)), QStringList{"x"});
}

} // namespace
