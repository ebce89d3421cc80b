/*
 * Plays the deltas that a layout tree reports for a new snapshot into the outline model and
 * compares what the model then shows with the expected shape. The order is fixed:
 * reconcileToSnapshot brings the tree to the new state and returns the deltas, then applyDeltas
 * gets both and brings the model after it. A QAbstractItemModelTester watches the model in each
 * test. The last test puts a QTreeView on top to see that expansion, selection and scroll offset
 * survive.
 */
#include "Kes/actionspane/KesPrefsLayoutOutlineModel.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"

#include "Kes/actionspane/RandomLayout.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// "a,f(b,c)": what the model shows, read through its own interface.
QString modelShape(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        // An empty folder has no parentheses, so in this notation it reads like an action.
        const QString children = modelShape(model, index);
        parts.append(index.data(KesPrefsLayoutOutlineModel::kIdentifierRole).toString() +
                     (children.isEmpty() ? QString() : QStringLiteral("(") + children + QStringLiteral(")")));
    }
    return parts.join(QLatin1Char(','));
}

// Writes the tree in the notation of modelShape, so that the two strings can be compared directly.
// It asks the tree alone, so a mistake in the model cannot show up on both sides.
QString treeShape(const KesPrefsLayoutTree &tree, const QList<KesPrefsItemInfoPtr> &items)
{
    QStringList parts;
    for (const KesPrefsItemInfoPtr &item : items) {
        const QString children = treeShape(tree, tree.childrenForItem(item));
        parts.append(item->layoutItemIdentifier() +
                     (children.isEmpty() ? QString() : QStringLiteral("(") + children + QStringLiteral(")")));
    }
    return parts.join(QLatin1Char(','));
}

class OutlineModelTest : public ::testing::Test {
protected:
    OutlineModelTest() { providers->add(RandomLayout::kProvider, QStringLiteral("Copy")); }
    std::shared_ptr<FakeProviderSource> providers = std::make_shared<FakeProviderSource>();
};

TEST_F(OutlineModelTest, RowsCrossingAFolderThatAppearsOrDisappearsArriveWhole)
{
    const QString copy = RandomLayout::kProvider;
    KesPrefsLayoutTree tree(
        KesLayoutSnapshot({action("a", copy, "A"),
                           folder("f", "F", {action("f1", copy, "F1"), action("f2", copy, "F2")}),
                           action("b", copy, "B")}),
        providers);
    KesPrefsLayoutOutlineModel model;
    // Attached before the first reload, so that the reset and the row signals after it are all
    // checked. In Fatal mode an inconsistent signal ends the run at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.reload(tree);
    ASSERT_EQ(modelShape(model), "a,f(f1,f2),b");

    // f2 leaves f as f goes; a enters g as g comes.
    const KesLayoutSnapshot next({action("b", copy, "B"), action("f2", copy, "F2"),
                                  folder("g", "G", {action("a", copy, "A"), action("n", copy, "N")})});
    // The tree is already at the new state after this call, while the model still shows the old
    // one until the deltas are applied. Only b keeps its place among the rows throughout: f2 has
    // to come back on its own, and g brings a and n along.
    const auto deltas = tree.reconcileToSnapshot(next);
    EXPECT_TRUE(model.applyDeltas(deltas, tree));
    EXPECT_EQ(modelShape(model), "b,f2,g(a,n)");
}

TEST_F(OutlineModelTest, AFilteredOutlineShowsTheProjectionAndReloadsOnChanges)
{
    const QString copy = RandomLayout::kProvider;
    KesPrefsLayoutTree tree(
        KesLayoutSnapshot({action("a", copy, "Copy"), folder("f", "Tools", {action("b", copy, "Paste")}),
                           action("c", copy, "Paste again")}),
        providers);
    KesPrefsLayoutOutlineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFilterQuery("PASTE", tree);
    // f does not match but stays as the parent of b.
    EXPECT_EQ(modelShape(model), "f(b),c");
    const auto deltas = tree.reconcileToSnapshot(KesLayoutSnapshot(
        {action("c", copy, "Paste again"), action("a", copy, "Copy"), action("d", copy, "Paste 3")}));
    // False says that the deltas were not played row by row. Their indexes count in the whole
    // tree, not in the filtered outline: c starts at 2 in the tree but at 1 in the outline.
    EXPECT_FALSE(model.applyDeltas(deltas, tree));
    EXPECT_EQ(modelShape(model), "c,d");
    model.setFilterQuery(QString(), tree);
    // Without the filter, a shows up at its new place, although it was hidden when the order
    // changed.
    EXPECT_EQ(modelShape(model), "c,a,d");
}

TEST_F(OutlineModelTest, ThousandRandomEditPairsPlayedRowByRowEndOnTheNewTree)
{
    RandomLayout layout(20261227);
    layout.fill(24);
    KesPrefsLayoutTree tree(layout.snapshot(), providers);
    KesPrefsLayoutOutlineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.reload(tree);
    int deltaCount = 0;
    for (int pair = 0; pair < 1000; ++pair) {
        SCOPED_TRACE(pair);
        // Kept for the failure message, since tree and model have both moved on by the time a
        // check fails.
        const QString before = modelShape(model);
        layout.edit();
        const KesLayoutSnapshot next = layout.snapshot();
        const auto deltas = tree.reconcileToSnapshot(next);
        deltaCount += deltas.size();
        // Tree and model carry over from round to round, so a failure must end the test; later
        // rounds would only repeat it.
        ASSERT_TRUE(model.applyDeltas(deltas, tree)) << before.toStdString();
        // A tree built from nothing is the reference. Comparing the model with the reconciled tree
        // alone would miss a mistake that both share.
        const KesPrefsLayoutTree fresh(next, providers);
        ASSERT_EQ(modelShape(model), treeShape(fresh, fresh.rootItems())) << before.toStdString();
        // Every index names the tree's current row object.
        for (const KesPrefsItemInfoPtr &item : tree.allItems())
            ASSERT_EQ(model.itemForIndex(model.indexForIdentifier(item->layoutItemIdentifier())), item);
        // Keep the layout from growing without end or dying out.
        if (tree.allItems().size() > 60 || tree.allItems().size() < 8) {
            layout.roots.clear();
            layout.fill(24);
            // The assignment happens before reload reads the tree. A reload is needed because no
            // deltas describe the jump to the new layout.
            model.reload(tree = KesPrefsLayoutTree(layout.snapshot(), providers));
        }
    }
    // Guards against a run that proves little: there must be more than one delta per pair on
    // average, and both kinds of folder crossing must have come up more than 100 times.
    EXPECT_GT(deltaCount, 1000);
    EXPECT_GT(layout.crossedOutOfDeletedFolder, 100);
    EXPECT_GT(layout.crossedIntoInsertedFolder, 100);
}

// What the user sees of a tree view, by identifier: expanded folders, selected rows, the scroll offset.
struct ViewState {
    QSet<QString> expanded;
    QSet<QString> selected;
};

// Row indexes shift with each edit but identifiers do not, so states taken before and after a
// change can be compared.
ViewState viewState(const QTreeView &view, const KesPrefsLayoutOutlineModel &model,
                    const KesPrefsLayoutTree &tree)
{
    ViewState state;
    for (const KesPrefsItemInfoPtr &item : tree.allItems()) {
        const QModelIndex index = model.indexForIdentifier(item->layoutItemIdentifier());
        if (view.isExpanded(index))
            state.expanded.insert(item->layoutItemIdentifier());
    }
    for (const QModelIndex &index : view.selectionModel()->selectedRows())
        state.selected.insert(index.data(KesPrefsLayoutOutlineModel::kIdentifierRole).toString());
    return state;
}

TEST_F(OutlineModelTest, ATreeViewKeepsExpansionSelectionAndScrollAcrossSingleRowDeltas)
{
    RandomLayout layout(7);
    layout.allowHidden = false;
    layout.fill(120);
    KesPrefsLayoutTree tree(layout.snapshot(), providers);
    KesPrefsLayoutOutlineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.reload(tree);
    QTreeView view;
    view.setHeaderHidden(true);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    view.expandAll();
    // Some folders closed, some rows selected, scrolled into the middle.
    int folders = 0;
    for (const KesPrefsItemInfoPtr &item : tree.allItems()) {
        const QModelIndex index = model.indexForIdentifier(item->layoutItemIdentifier());
        // The count goes up for folders only, as && stops early for other rows. Folders 3, 6, 9
        // and so on are closed, and the actions listed while the count stands at 1, 5, 9 and so on
        // are selected.
        if (item->kind() == 2 && ++folders % 3 == 0)
            view.collapse(index);
        if (item->kind() == 1 && folders % 4 == 1)
            view.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The view puts off its layout, so pending events are handled first; otherwise the scroll
    // bar's maximum might not yet fit the rows.
    QApplication::processEvents();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 3);
    const int offset = view.verticalScrollBar()->value();
    // At offset 0 the check in the loop could not tell a kept position from a jump to the top.
    ASSERT_GT(offset, 0);
    ViewState expected = viewState(view, model, tree);
    ASSERT_FALSE(expected.expanded.isEmpty());
    ASSERT_FALSE(expected.selected.isEmpty());

    int played = 0;
    while (played < 200) {
        layout.editSingleRow();
        const auto deltas = tree.reconcileToSnapshot(layout.snapshot());
        // An edit that changes no visible row does not count towards the 200.
        if (deltas.isEmpty())
            continue;
        SCOPED_TRACE(played);
        ASSERT_EQ(deltas.size(), 1);
        played += 1;
        ASSERT_TRUE(model.applyDeltas(deltas, tree));
        QApplication::processEvents();
        // What went away is no longer expected; whatever else was open or selected stays so.
        const ViewState now = viewState(view, model, tree);
        // erase returns the iterator after the removed entry, so the loop moves on in either
        // branch without touching an invalid one.
        for (auto *set : {&expected.expanded, &expected.selected})
            for (auto it = set->begin(); it != set->end();)
                it = tree.itemWithLayoutItemIdentifier(*it) ? std::next(it) : set->erase(it);
        ASSERT_EQ(now.expanded, expected.expanded);
        ASSERT_EQ(now.selected, expected.selected);
        ASSERT_EQ(view.verticalScrollBar()->value(), offset);
        expected = now;
    }
}

} // namespace
