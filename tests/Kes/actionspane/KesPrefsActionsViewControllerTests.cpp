// The Actions pane over the real actions coordinator and a temporary store: the road of every edit
// with undo and redo (rows, open folders, selection and scroll offset back as they were), refused
// undos, the single-row and batched updates, remote imports, the filter and the remembered folders.

#include "ActionsPaneCoordinatorSupport.h"

#include "Kes/prefs/KesPrefsWindow.h"
#include "Kes/prefs/KesPrefsWindowController.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kestest::kCopy;
using kestest::kSearch;
using kestest::kSpell;
using Edit = KesLayoutEdit;
// Position argument for the end of the target parent's children, so a case can append without
// knowing how many rows the parent holds.
constexpr quint64 kEnd = KesLayoutEdit::kEndIndex;

// Gives the comparisons a QString on both sides; the text is read as UTF-8.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Fixture for most of the pane tests. The tree is not built in SetUp: a test calls seed() itself,
// or adds rows of its own, and then calls makePane(), so the pane starts from a layout that is
// already saved.
class KesPrefsActionsViewControllerTest : public kestest::ActionsPaneStoreTest {
protected:
    /// A1; F1 { A2; F2 { A3 } }; S1; X1 .. X10 (more copies, so that the list scrolls).
    void seed()
    {
        // The last text is the row's place among its siblings. It counts within one parent, so A1
        // at the top level, A2 in F1 and A3 in F2 can each use "1000" without a clash.
        addAction("A1", kCopy, "1000");
        Item f1 = addFolder("F1", "2000");
        addAction("A2", kSearch, "1000", f1);
        Item f2 = addFolder("F2", "2000", f1);
        addAction("A3", kSpell, "1000", f2);
        addSeparator("S1", QString(), "3000");
        // X1 gets 3010 and X10 gets 3100, so these rows follow S1 at 3000 in the order of their
        // numbers. They share A1's provider, which is why they are marked as not canonical.
        for (int i = 1; i <= 10; ++i)
            addAction(QStringLiteral("X%1").arg(i), kCopy, QByteArray::number(3000 + i * 10).constData())
                ->setCanonical(false);
        save();
    }
};

TEST_F(KesPrefsActionsViewControllerTest, UndoAndRedoOfEveryEditKindRestoreTheLayoutAndTheList)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    // Created before the first edit so that it watches the signals of each later update. In Fatal
    // mode a model that breaks the item model contract, such as a wrong row range, ends the run at
    // the faulty signal and not at a later text comparison.
    QAbstractItemModelTester tester(pane.outlineModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The outer folder is opened first, because the row of F2 sits inside F1.
    expand("F1");
    expand("F2");
    select("A3");
    // Scrolling to the far end gives the saved list text an offset other than zero. At offset
    // zero, an undo that lost the scroll position would look the same as one that restored it.
    pane.outlineView()->verticalScrollBar()->setValue(pane.outlineView()->verticalScrollBar()->maximum());
    ASSERT_GT(pane.outlineView()->verticalScrollBar()->value(), 0) << "the list must scroll";
    const QString layoutBefore = snapshotText();
    const QString listBefore = outlineText();
    // In the list text "+" marks an open folder, braces hold its children and "*" marks a selected
    // row. Cutting at " @" leaves the rows alone, since the scroll offset depends on the height of
    // the view and its rows. The comparisons with listBefore further down keep the offset in.
    EXPECT_EQ(listBefore.section(" @", 0, 0), s("A1 F1+{A2 F2+{A3*}} S1 X1 X2 X3 X4 X5 X6 X7 X8 X9 X10"));

    // Each case names rows of the seeded tree. That works because a round ends with an undo, so
    // the next edit meets the same layout: A2 is there again for the folder delete although an
    // earlier case deleted it.
    const struct {
        const char *name;
        KesLayoutEditPtr edit;
        const char *undoName;
    } cases[] = {
        {"move into a folder", Edit::moveItemWithIdentifier("A1", "F2", 0), "Move"},
        {"move out of two folders", Edit::moveItemWithIdentifier("A3", QString(), kEnd), "Move"},
        {"delete an action", Edit::deleteItemWithIdentifier("A2"), "Delete"},
        {"delete a folder and its subtree", Edit::deleteItemWithIdentifier("F1"), "Delete"},
        {"a further instance", Edit::createActionInstanceWithProviderIdentifier(kSpell, "F1", 0), "Add"},
        {"duplicate", Edit::duplicateActionWithIdentifier("X1", QString(), 1), "Duplicate"},
        {"new folder", Edit::createFolderWithName("New", "F2", kEnd), "Add Folder"},
        {"new separator", Edit::createSeparatorInParent(QString(), 0), "Add"},
        {"rename", Edit::setName("Renamed", "A3"), "Rename"},
        {"icon", Edit::setIcon("symbol:star", "A3"), "Change Icon"},
        {"presentation", Edit::setPresentationMode(2, "F1"), "Change Appearance"},
        {"enabled", Edit::setEnabled(false, "A3"), "Enable/Disable"},
        {"separator style", Edit::setSeparatorStyle(1, "S1"), "Change Style"},
        {"insertion point", Edit::setInsertionPoint(1, "S1"), "Change Insertion Point"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(edit(c.edit));
        const QString layoutAfter = snapshotText();
        // Without this check an edit that did nothing would pass the undo checks below, because
        // the layout before and after would be equal.
        ASSERT_NE(layoutAfter, layoutBefore);
        EXPECT_EQ(m_undoStack->undoText(), s(c.undoName));

        m_undoStack->undo();
        EXPECT_EQ(snapshotText(), layoutBefore);
        // This compares more than the rows: open folders, the selected A3 and the scroll offset
        // have to return too, even when the edit deleted F1 with A3 inside it.
        EXPECT_EQ(outlineText(), listBefore);
        EXPECT_EQ(m_undoStack->redoText(), s(c.undoName));

        m_undoStack->redo();
        // After the redo the layout is compared, but not the list text. Selection and scroll
        // offset are pinned down for the way back alone.
        EXPECT_EQ(snapshotText(), layoutAfter);
        EXPECT_EQ(m_undoStack->undoText(), s(c.undoName));

        // A second undo runs against what the redo left behind, not against the first edit, so the
        // step must be able to reverse itself repeatedly. It also puts the layout back for the
        // next case.
        m_undoStack->undo();
        EXPECT_EQ(snapshotText(), layoutBefore);
        EXPECT_EQ(outlineText(), listBefore);
        // The list shows the layout's rows, not rows left over from the way back.
        EXPECT_EQ(kestest::describe(*pane.appliedSnapshot()), layoutBefore);
    }
}

TEST_F(KesPrefsActionsViewControllerTest, ASequenceOfEditsUndoesAndRedoesStepByStep)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    QAbstractItemModelTester tester(pane.outlineModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    expand("F1");
    // The steps build on each other, so their order matters. X3 goes into F2 just before F2 is
    // deleted; undoing that delete must bring back F2 with both X3 and A3, or the undo of the X3
    // move before it would have nothing to move back.
    const KesLayoutEditPtr edits[] = {
        Edit::moveItemWithIdentifier("A1", "F1", 1),      Edit::deleteItemWithIdentifier("A2"),
        Edit::moveItemWithIdentifier("X3", "F2", 0),      Edit::deleteItemWithIdentifier("F2"),
        Edit::moveItemWithIdentifier("A1", QString(), 0), Edit::setName("Tools", "F1"),
    };
    // Entry 0 is the state before any edit and entry i the state after edit i, so six edits give
    // seven entries in each list.
    QStringList layouts{snapshotText()};
    QStringList lists{outlineText()};
    for (const KesLayoutEditPtr &step : edits) {
        ASSERT_TRUE(edit(step));
        layouts.append(snapshotText());
        lists.append(outlineText());
    }
    // Starts at size - 2, which is 5 here: the state before the sixth edit, and thus what the
    // first undo must produce. The index type is signed, so the loop can end by passing below
    // zero.
    for (qsizetype i = layouts.size() - 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        m_undoStack->undo();
        EXPECT_EQ(snapshotText(), layouts[i]);
        EXPECT_EQ(outlineText(), lists[i]);
    }
    // Redo walks forward through the same records. Entry 0 is where the undos ended, so the first
    // redo is compared with entry 1.
    for (qsizetype i = 1; i < layouts.size(); ++i) {
        SCOPED_TRACE(i);
        m_undoStack->redo();
        EXPECT_EQ(snapshotText(), layouts[i]);
        EXPECT_EQ(outlineText(), lists[i]);
    }
    EXPECT_EQ(pane.expandedFolderLayoutItemIdentifiers(), (QSet<QString>{"F1", "F2"}))
        << "the move into F2 opened it to show the change";
}

TEST_F(KesPrefsActionsViewControllerTest, UndoingAFolderDeleteShowsTheFolderThenItsActionsInStages)
{
    // A1; F9 { B1 B2 B3 } open; X1 .. X10, X5 selected and the list scrolled.
    addAction("A1", kCopy, "1000");
    Item folder = addFolder("F9", "2000");
    addAction("B1", kSearch, "1000", folder);
    addAction("B2", kSpell, "2000", folder);
    // B3 uses the same provider as A1, so it is marked as a further copy, like the X rows below.
    addAction("B3", kCopy, "3000", folder)->setCanonical(false);
    for (int i = 1; i <= 10; ++i)
        addAction(QStringLiteral("X%1").arg(i), kCopy, QByteArray::number(3000 + i * 10).constData())
            ->setCanonical(false);
    save();
    KesPrefsActionsViewController &pane = makePane();
    QAbstractItemModelTester tester(pane.outlineModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    expand("F9");
    select("X5");
    QScrollBar *scroll = pane.outlineView()->verticalScrollBar();
    // Halfway down, the offset is pinned to neither end of the list, so a jump to the top or the
    // bottom during the update would show in the list text.
    scroll->setValue(scroll->maximum() / 2);
    ASSERT_GT(scroll->value(), 0) << "the list must scroll";
    const QString layoutBefore = snapshotText();
    const QString listBefore = outlineText();
    ASSERT_EQ(listBefore.section(" @", 0, 0), s("A1 F9+{B1 B2 B3} X1 X2 X3 X4 X5* X6 X7 X8 X9 X10"));
    ASSERT_TRUE(edit(Edit::deleteItemWithIdentifier("F9")));
    ASSERT_EQ(outlineText().section(" @", 0, 0), s("A1 X1 X2 X3 X4 X5* X6 X7 X8 X9 X10"));
    // Keeps the row object itself, not just its identifier. Comparing the pointer after the undo
    // tells an update in place from a reload that builds new row objects.
    const KesPrefsItemInfoPtr untouched = pane.itemWithLayoutItemIdentifier("X1");

    // Each insert as the model announces it: where, and how many rows the new row holds by then.
    const KesPrefsLayoutOutlineModel *model = pane.outlineModel();
    // An entry reads identifier@parent:row(children). "F9@top:1(0)" is F9 inserted at the top
    // level as row 1, right after A1, with no children at that moment.
    QStringList inserts;
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &parent, int first, int last) {
            // One signal can cover several rows. Writing an entry for each row gives the same text
            // whether B1 to B3 arrive in one signal or in three.
            for (int row = first; row <= last; ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                inserts.append(QStringLiteral("%1@%2:%3(%4)")
                                   .arg(model->itemForIndex(index)->layoutItemIdentifier(),
                                        parent.isValid() ? model->itemForIndex(parent)->layoutItemIdentifier()
                                                         : s("top"))
                                   .arg(row)
                                   .arg(model->rowCount(index)));
            }
        });
    // The spies are created after the delete, so they start at zero and count what the undo and
    // the redo do to the model.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);

    // The actions' folder is not in the list yet, so one batch cannot place them: the folder comes
    // first, empty, then its three actions inside it, and the last step has nothing left to take away.
    m_undoStack->undo();
    EXPECT_EQ(inserts, (QStringList{s("F9@top:1(0)"), s("B1@F9:0(0)"), s("B2@F9:1(0)"), s("B3@F9:2(0)")}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removes.count(), 0);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(snapshotText(), layoutBefore);
    EXPECT_EQ(outlineText(), listBefore);
    EXPECT_EQ(kestest::describe(*pane.appliedSnapshot()), layoutBefore);
    EXPECT_EQ(pane.itemWithLayoutItemIdentifier("X1"), untouched) << "the other rows keep their objects";

    // The redo deletes the folder again as one row.
    inserts.clear();
    m_undoStack->redo();
    EXPECT_EQ(outlineText().section(" @", 0, 0), s("A1 X1 X2 X3 X4 X5* X6 X7 X8 X9 X10"));
    // The three actions leave together with F9 and cause no signals of their own. The count was 0
    // after the undo, so the single signal belongs to the redo.
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(inserts.isEmpty());
}

TEST_F(KesPrefsActionsViewControllerTest, UndoingADeleteOfFoldersInAFolderBringsThemBackOpen)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    expand("F1");
    expand("F2");
    // Deleting F1 also takes A2, F2 and A3, so the undo has to bring back a folder within a
    // folder. That is one level deeper than the F9 case above, which needed no reload.
    ASSERT_TRUE(edit(Edit::deleteItemWithIdentifier("F1")));
    EXPECT_EQ(outlineText().section(" @", 0, 0), s("A1 S1 X1 X2 X3 X4 X5 X6 X7 X8 X9 X10"));
    QSignalSpy resets(pane.outlineModel(), &QAbstractItemModel::modelReset);

    // F2 comes back inside F1, which the list does not have yet even with the new folders shown
    // first: the list reloads, keeping the folders the user had open.
    m_undoStack->undo();
    EXPECT_EQ(outlineText().section(" @", 0, 0), s("A1 F1+{A2 F2+{A3}} S1 X1 X2 X3 X4 X5 X6 X7 X8 X9 X10"));
    EXPECT_EQ(kestest::describe(*pane.appliedSnapshot()), snapshotText());

    // Remembers how many reloads the undo took instead of demanding a fixed number; the check
    // after the redo is about no further one being added.
    const int reloads = resets.count();
    m_undoStack->redo();
    EXPECT_EQ(outlineText().section(" @", 0, 0), s("A1 S1 X1 X2 X3 X4 X5 X6 X7 X8 X9 X10"));
    EXPECT_EQ(resets.count(), reloads) << "the redo deletes F1 as one row";
}

TEST_F(KesPrefsActionsViewControllerTest, ARefusedUndoLogsDropsTheStepAndRedoChangesNothing)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    // The rename goes on the stack before the delete, so there is an older step left to undo once
    // the delete has been refused.
    ASSERT_TRUE(edit(Edit::setName("Mine", "X1")));
    ASSERT_TRUE(edit(Edit::deleteItemWithIdentifier("A1")));
    const QString layout = snapshotText();
    const QString list = outlineText();
    m_services->horizonSeconds = -3600; // the trashed row is past the horizon now
    // The recorder has to exist before the undo, because the refusal is reported through the
    // system log and not through a return value of the stack.
    platform::ScopedRecordingSystemLog log;

    m_undoStack->undo();
    EXPECT_EQ(snapshotText(), layout);
    EXPECT_EQ(outlineText(), list);
    EXPECT_EQ(log.lines().filter(s("[ERROR] KesPrefsUndoCommand: Undo of \"Delete\" failed:")).size(), 1)
        << log.lines().join(s("\n")).toStdString();
    // The failed step leaves the stack instead of moving to its redo side. Otherwise a redo would
    // try to repeat a delete that is still in effect.
    EXPECT_FALSE(m_undoStack->canRedo());
    // The counter of applied edits shows more than the layout text can: the redo did not even send
    // an edit that happened to change nothing.
    const int applied = m_services->appliedEdits;
    m_undoStack->redo();
    EXPECT_EQ(m_services->appliedEdits, applied);
    EXPECT_EQ(snapshotText(), layout);

    // The step before it still undoes.
    EXPECT_EQ(m_undoStack->undoText(), s("Rename"));
    m_undoStack->undo();
    EXPECT_FALSE(snapshotText().contains(s("Mine")));
    (void)pane;
}

TEST_F(KesPrefsActionsViewControllerTest, EditNamesFollowTheKindAndAFailedEditRegistersNothing)
{
    EXPECT_EQ(KesPrefsActionsViewController::undoActionNameForEditKind(2), s("Delete"));
    EXPECT_EQ(KesPrefsActionsViewController::undoActionNameForEditKind(6), s("Add"));
    EXPECT_EQ(KesPrefsActionsViewController::undoActionNameForEditKind(13), s("Change Insertion Point"));
    EXPECT_EQ(KesPrefsActionsViewController::undoActionNameForEditKind(14), s(""));
    seed();
    KesPrefsActionsViewController &pane = makePane();
    KesErrorPtr error;
    // F2 lies inside F1, so this move would put a folder into its own subtree. The result converts
    // to false, the reason comes back through the error argument, and no undo step is made.
    EXPECT_FALSE(pane.applyLayoutEdit(Edit::moveItemWithIdentifier("F1", "F2", 0), &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(m_undoStack->count(), 0);
}

TEST_F(KesPrefsActionsViewControllerTest, ASingleRowEditRefreshesOnlyThatRowAndIsRefusedWhileFiltering)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    const KesPrefsItemInfoPtr row = pane.itemWithLayoutItemIdentifier("X2");
    QSignalSpy changes(pane.outlineModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(pane.outlineModel(), &QAbstractItemModel::modelReset);
    // Applying the edit and updating the list are separate calls here: this one changes the layout
    // and returns a result, and the refresh below uses that result to bring the row up to date.
    KesLayoutEditResultPtr result = pane.applyLayoutEdit(Edit::setName("Second", "X2"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(pane.refreshSingleAffectedActionFromLayoutEditResult(result));
    // The same object stays in the list and takes the new name, so the pointer fetched before the
    // edit can be asked for it on the next line. One dataChanged signal and no reset confirm that
    // a single row was touched.
    EXPECT_EQ(pane.itemWithLayoutItemIdentifier("X2"), row);
    EXPECT_EQ(row->displayName(), s("Second"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    pane.filterField()->setText("sec");
    // With a filter set, a new name can change whether the row belongs in the list at all, so the
    // short cut for a single row is refused even though the edit itself is of the simple kind.
    result = pane.applyLayoutEdit(Edit::setName("Third", "X2"));
    EXPECT_FALSE(pane.refreshSingleAffectedActionFromLayoutEditResult(result));
    result = pane.applyLayoutEdit(Edit::moveItemWithIdentifier("X2", QString(), 0));
    EXPECT_FALSE(pane.refreshSingleAffectedActionFromLayoutEditResult(result)) << "a move touches two rows";
}

TEST_F(KesPrefsActionsViewControllerTest, DeletingARowSelectsItsNeighbour)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    expand("F1");
    expand("F2");
    // The cases run on one tree that shrinks, so their order counts. F2 hands the selection to A2,
    // the sibling before it. A2 is then the last child of F1, so its folder is selected. X5 falls
    // back to X4. A1 has neither a sibling before it nor a folder around it, so the next row, F1,
    // is taken.
    const struct {
        const char *deleted;
        const char *selected; // after the delete; "" for none
    } cases[] = {{"F2", "A2"}, {"A2", "F1"}, {"X5", "X4"}, {"A1", "F1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deleted);
        select(c.deleted);
        const KesLayoutEditResultPtr result = pane.applyLayoutEdit(Edit::deleteItemWithIdentifier(c.deleted));
        ASSERT_TRUE(result);
        // The edit has already removed the row from the layout; this call removes it from the list
        // and chooses the new selection, and it needs the identifier of the deleted row to find
        // the neighbour.
        ASSERT_TRUE(pane.applyDeletionFromLayoutEditResult(result, c.deleted));
        EXPECT_EQ(pane.selectedLayoutItemIdentifiers(), QStringList{s(c.selected)});
    }
}

TEST_F(KesPrefsActionsViewControllerTest, RemoteImportsOfTwentyFiveChangesUpdateRowsAndMoreReload)
{
    // The two counts sit on either side of the limit: 25 changes are still made row by row, while
    // 26 cause a reload.
    for (const int count : {25, 26}) {
        SCOPED_TRACE(count);
        // The second round shares the store with the first, which leaves A1 and 25 new rows
        // behind. Without this clean-up the row count checked below would be wrong.
        for (const Item &row : m_store->liveLayoutItems())
            m_context->deleteObject(row);
        addAction("A1", kCopy, "1000");
        save();
        KesPrefsActionsViewController &pane = makePane();
        const KesPrefsItemInfoPtr kept = pane.itemWithLayoutItemIdentifier("A1");
        // Puts one step on the undo stack, so that the import has something to discard.
        ASSERT_TRUE(pane.applyLayoutEdit(Edit::setName("Mine", "A1")));
        ASSERT_EQ(m_undoStack->count(), 1);
        // Brings the list up to date with the rename before the import. The rows added below are
        // then the whole difference between list and layout, which matters when a single extra
        // change crosses the limit.
        pane.reloadActionsFromLayout();
        // Fetched again after the reload, because a reload may replace the row objects; the
        // comparison below needs the one that is in the list now.
        const KesPrefsItemInfoPtr shown = pane.itemWithLayoutItemIdentifier("A1");
        QSignalSpy resets(pane.outlineModel(), &QAbstractItemModel::modelReset);

        // The rows are written to the store directly and not through applyLayoutEdit, which is how
        // a change from elsewhere looks to the pane: it makes no undo step and the pane learns of
        // it through the refresh call.
        for (int i = 0; i < count; ++i)
            addAction(QStringLiteral("N%1").arg(i), kSearch, QByteArray::number(2000 + i).constData())
                ->setCanonical(false);
        save();
        pane.refreshActionsAfterRemoteImport();
        EXPECT_EQ(pane.outlineModel()->rowCount(), count + 1);
        EXPECT_EQ(resets.count(), count == 25 ? 0 : 1);
        // Row updates keep the object of A1 and a reload replaces it, so the pointers must be
        // equal for 25 and must differ for 26.
        EXPECT_EQ(pane.itemWithLayoutItemIdentifier("A1") == shown, count == 25);
        EXPECT_EQ(m_undoStack->count(), 0) << "local undo does not survive a remote change";
        (void)kept;
        m_undoStack->clear();
    }
}

TEST_F(KesPrefsActionsViewControllerTest, ARemoteImportTooBigForOneBatchIsShownInStages)
{
    // A1 A2 A3, then D0 .. D23; the import deletes the D rows and moves A2 and A3 into a new folder NF:
    // 28 changes, more than one batch takes.
    addAction("A1", kCopy, "1000");
    addAction("A2", kSearch, "1100");
    addAction("A3", kSpell, "1200");
    for (int i = 0; i < 24; ++i)
        addAction(QStringLiteral("D%1").arg(i), kCopy, QByteArray::number(2000 + i).constData())
            ->setCanonical(false);
    save();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    QAbstractItemModelTester tester(pane.outlineModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const KesPrefsItemInfoPtr a2 = pane.itemWithLayoutItemIdentifier("A2");
    QSignalSpy resets(pane.outlineModel(), &QAbstractItemModel::modelReset);

    for (const Item &row : m_store->liveLayoutItems())
        if (row->identifier().startsWith('D'))
            m_context->deleteObject(row);
    Item folder = addFolder("NF", "3000");
    // Changing the parent keeps the row and its identifier, so the pane can treat it as a move and
    // not as a delete and an insert. The two rows keep their order keys, 1100 and 1200, so A2
    // comes before A3 in the new folder as well.
    for (const Item &row : m_store->liveLayoutItems())
        if (row->identifier() == s("A2") || row->identifier() == s("A3"))
            row->setParent(folder);
    save();
    pane.refreshActionsAfterRemoteImport();
    // NF is expected open although the test did not open it: the rows moved into it stay visible.
    EXPECT_EQ(outlineText(), s("A1 NF+{A2 A3}"));
    EXPECT_EQ(resets.count(), 0) << "new folder, moves and deletes each came as row changes";
    // A2 keeps its object across the move into another folder, which a reload or a delete with a
    // new insert would not ensure.
    EXPECT_EQ(pane.itemWithLayoutItemIdentifier("A2"), a2);
    EXPECT_EQ(kestest::describe(*pane.appliedSnapshot()), snapshotText());
}

TEST_F(KesPrefsActionsViewControllerTest, ARemoteImportWaitsForAnOpenMenuOrADrag)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    // One local step on the stack serves as a marker: it is still there while the import is held
    // back and gone once the import has been taken in.
    ASSERT_TRUE(edit(Edit::setName("Mine", "X1")));
    addAction("NEW", kSearch, "9000")->setCanonical(false);
    save();

    QMenu menu;
    menu.addAction(s("Item"));
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    pane.refreshActionsAfterRemoteImport();
    EXPECT_FALSE(pane.outlineModel()->indexForIdentifier("NEW").isValid());
    EXPECT_EQ(m_undoStack->count(), 1);
    // The refresh is not asked for again. The pane has to remember the import it put off and take
    // it in by itself some time after the menu closes, hence the wait on the next line.
    menu.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.outlineModel()->indexForIdentifier("NEW").isValid(); }));
    EXPECT_EQ(m_undoStack->count(), 0);

    addAction("NEWER", kSearch, "9100")->setCanonical(false);
    save();
    // The flag stands in for a real drag, which would need its own event loop.
    pane.setDragInProgress(true);
    pane.refreshActionsAfterRemoteImport();
    // Lets the event loop run for a while, so that an update that ignored the drag would have the
    // time to appear before the next line looks for it.
    QTest::qWait(150);
    EXPECT_FALSE(pane.outlineModel()->indexForIdentifier("NEWER").isValid());
    pane.setDragInProgress(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.outlineModel()->indexForIdentifier("NEWER").isValid(); }));
}

TEST_F(KesPrefsActionsViewControllerTest, FoldersStayAsTheUserLeftThemAndFilteringDoesNotChangeThat)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    // The list text shows the children of closed folders too; the missing "+" is what says that F1
    // and F2 are closed at the start.
    EXPECT_EQ(outlineText(), s("A1 F1{A2 F2{A3}} S1 X1 X2 X3 X4 X5 X6 X7 X8 X9 X10"));
    expand("F1");
    expand("F2");
    // Closing F1 hides F2 but does not close it, so F2 stays in the remembered set and is open
    // again as soon as F1 is.
    pane.outlineView()->collapse(pane.outlineModel()->indexForIdentifier("F1"));
    EXPECT_EQ(pane.expandedFolderLayoutItemIdentifiers(), (QSet<QString>{"F2"}));
    expand("F1");
    EXPECT_TRUE(outlineText().startsWith(s("A1 F1+{A2 F2+{A3}}"))) << "the sub-folder opens as it was";

    // Both folders are closed one by one, the inner one first while its row can still be reached.
    // This empties the remembered set, so anything the filter added to it would be noticed.
    pane.outlineView()->collapse(pane.outlineModel()->indexForIdentifier("F2"));
    pane.outlineView()->collapse(pane.outlineModel()->indexForIdentifier("F1"));
    pane.filterField()->setText("spe");
    // A matching row is shown along with the folders around it, and these are opened for the
    // duration of the filter.
    EXPECT_EQ(outlineText(), s("F1+{F2+{A3}}"));
    select("A3");
    // Folders opened by the filter, or closed by the user while it is set, do not count as the
    // user's choice: the remembered set is still empty afterwards.
    pane.outlineView()->collapse(pane.outlineModel()->indexForIdentifier("F2"));
    EXPECT_TRUE(pane.expandedFolderLayoutItemIdentifiers().isEmpty());

    // Clearing the filter reveals the row selected while filtering; its folders are remembered open.
    pane.clearFilter();
    EXPECT_TRUE(outlineText().startsWith(s("A1 F1+{A2 F2+{A3*}} S1")));
    EXPECT_EQ(pane.expandedFolderLayoutItemIdentifiers(), (QSet<QString>{"F1", "F2"}));

    // A full reload keeps them, and a revealed row's folders stay open through the next update.
    pane.outlineView()->collapse(pane.outlineModel()->indexForIdentifier("F1"));
    pane.reloadActionsFromLayout();
    // F2 is open underneath the closed F1 and so prints without a "+", while A3 stays selected
    // although it is hidden.
    EXPECT_TRUE(outlineText().startsWith(s("A1 F1{A2 F2{A3*}} S1")));
    EXPECT_EQ(pane.expandedFolderLayoutItemIdentifiers(), (QSet<QString>{"F2"}));
    // Revealing A3 opens both F1 and F2 around it. The rename of A2 that follows is an unrelated
    // edit, there to make the list update once more.
    pane.revealActionInListForItem(pane.itemWithLayoutItemIdentifier("A3"));
    ASSERT_TRUE(edit(Edit::setName("Checker", "A2")));
    EXPECT_TRUE(outlineText().startsWith(s("A1 F1+{A2 F2+{A3*}} S1")));
}

} // namespace

namespace {

TEST_F(KesPrefsActionsViewControllerTest, InTheWindowCtrlZInTheFilterFieldUndoesTheTextNotTheLayout)
{
    seed();
    KesPrefsWindowController::PaneFactories panes = KesPrefsWindowController::PaneFactories::placeholders();
    panes.actions = KesPrefsActionsViewController::factory();
    KesPrefsWindowController controller(*m_services, panes);
    controller.showWindow();
    // Key presses and shortcuts depend on the focus, which needs an active window, so the test
    // waits for that before it types.
    QApplication::setActiveWindow(controller.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    ASSERT_TRUE(controller.switchToPane(s("Actions")));
    // The controller hands out its pane under a more general type. The cast gives null if the pane
    // is missing or is still the placeholder, and the assertion then stops the test before it is
    // used.
    auto pane = std::dynamic_pointer_cast<KesPrefsActionsViewController>(controller.actionsPane());
    ASSERT_TRUE(pane);
    KesErrorPtr error;
    ASSERT_TRUE(pane->applyLayoutEdit(KesLayoutEdit::setName("Mine", "X1"), &error));
    const QString layout = snapshotText();
    // This stack belongs to the window controller. It is not the fixture's m_undoStack, which the
    // tests without a window look at.
    ASSERT_EQ(controller.undoStack()->count(), 1);

    QLineEdit *field = pane->filterField();
    field->setFocus();
    QTest::keyClicks(field, s("spe"));
    // rowCount() without a parent counts the top level, where F1 is left as the folder around the
    // match.
    EXPECT_EQ(pane->outlineModel()->rowCount(), 1);
    // A line edit joins letters typed in a row into one undo step, so a single Ctrl+Z takes back
    // all of "spe".
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), s(""));
    EXPECT_EQ(snapshotText(), layout);
    // The index shows how many steps are in effect. count() would stay 1 after an undo as well and
    // could not tell the difference.
    EXPECT_EQ(controller.undoStack()->index(), 1);

    // Down goes to the list, which selects its first row; there Ctrl+Z undoes the layout.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(pane->selectedLayoutItemIdentifiers(), QStringList{s("A1")});
    // The same keys now go to the list, where they reach the window's undo stack and take back the
    // rename.
    QTest::keyClick(pane->outlineView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller.undoStack()->index(), 0);
    EXPECT_FALSE(snapshotText().contains(s("Mine")));
    controller.window()->close();
}

} // namespace

namespace {

TEST_F(KesPrefsActionsViewControllerTest, AMoveToWhereTheRowIsChangesNothingAndAMoveIntoAClosedFolderOpensIt)
{
    seed();
    KesPrefsActionsViewController &pane = makePane();
    const QString layout = snapshotText();
    // X1 is the fourth of the top level (A1, F1, S1, X1).
    EXPECT_TRUE(pane.moveItem(pane.itemWithLayoutItemIdentifier("X1"), nullptr, 3));
    EXPECT_EQ(snapshotText(), layout);
    EXPECT_EQ(m_undoStack->count(), 0);
    EXPECT_EQ(m_services->appliedEdits, 0);

    // Position 1 in F2 is right behind A3. F2 and F1 around it are both closed at this point, and
    // both have to open for the moved row to be seen.
    EXPECT_TRUE(
        pane.moveItem(pane.itemWithLayoutItemIdentifier("X1"), pane.itemWithLayoutItemIdentifier("F2"), 1));
    EXPECT_TRUE(outlineText().startsWith(s("A1 F1+{A2 F2+{A3 X1}} S1 X2"))) << outlineText().toStdString();
    EXPECT_EQ(pane.expandedFolderLayoutItemIdentifiers(), (QSet<QString>{"F1", "F2"}));
    EXPECT_EQ(m_undoStack->undoText(), s("Move"));

    // A folder cannot go into itself: refused, logged, nothing changed.
    const QString moved = snapshotText();
    platform::ScopedRecordingSystemLog log;
    EXPECT_FALSE(
        pane.moveItem(pane.itemWithLayoutItemIdentifier("F1"), pane.itemWithLayoutItemIdentifier("F2"), 0));
    EXPECT_EQ(snapshotText(), moved);
    EXPECT_EQ(m_undoStack->count(), 1);
    EXPECT_EQ(log.lines()
                  .filter(s("[ERROR] KesPrefsActionsViewController: Failed to move action layout item F1:"))
                  .size(),
              1)
        << log.lines().join(s("\n")).toStdString();
}

} // namespace

// Fixture with a deeper tree for the tests that create rows. A new row gets an identifier the test
// cannot know beforehand, so the fixture keeps the identifiers it started with and shows any other
// as NEW.
class KesPrefsActionsCreationTest : public kestest::ActionsPaneStoreTest {
protected:
    /// A1; F1 { A2; F2 { F3 { F4 { F5 { A3 } } } } }: F5 is five folders deep.
    void SetUp() override
    {
        ActionsPaneStoreTest::SetUp();
        addAction("A1", kCopy, "1000");
        Item parent = addFolder("F1", "2000");
        addAction("A2", kSearch, "1000", parent);
        // Each new folder becomes the parent of the next, so F2 to F5 nest in a chain. After the
        // loop parent is F5, and A3 goes into the deepest folder.
        for (int depth = 2; depth <= 5; ++depth)
            parent = addFolder(QStringLiteral("F%1").arg(depth), "2000", parent);
        addAction("A3", kSpell, "1000", parent);
        save();
        m_known = {"A1", "F1", "A2", "F2", "F3", "F4", "F5", "A3"};
    }
    /// The outline, the created row named NEW.
    QString outlineWithNew() const
    {
        QString text = outlineText();
        const auto snapshot = m_coordinator->layoutSnapshot();
        // Goes through the layout and not the list text: an identifier that SetUp did not record
        // must belong to the created row. This makes the result comparable with fixed text.
        for (const QString &identifier : snapshot->itemsByIdentifier().keys())
            if (!m_known.contains(identifier))
                text.replace(identifier, QStringLiteral("NEW"));
        return text;
    }
    // Identifiers of the rows SetUp created. A row added there has to be entered here too, or
    // outlineWithNew() would show it as NEW.
    QSet<QString> m_known;
};

TEST_F(KesPrefsActionsCreationTest, ANewFolderGoesWhereTheSelectionSaysWithinTheNestingLimit)
{
    // With no selection the folder goes to the end of the top level. An open F1 takes it as its
    // first child, whereas a closed F1 gets it behind itself. With A3 selected, the place would be
    // F5, but a sixth level is not allowed, so it lands in F4 after F5.
    const struct {
        const char *selected; // "" for none
        QStringList expanded;
        const char *outline;
    } cases[] = {
        {"", {}, "A1 F1{A2 F2{F3{F4{F5{A3}}}}} NEW*"},
        {"F1", {"F1"}, "A1 F1+{NEW* A2 F2{F3{F4{F5{A3}}}}}"},
        {"F1", {}, "A1 F1{A2 F2{F3{F4{F5{A3}}}}} NEW*"},
        // Inside the fifth folder no folder fits: it goes one level up, right after that folder.
        {"A3", {"F1", "F2", "F3", "F4", "F5"}, "A1 F1+{A2 F2+{F3+{F4+{F5+{A3} NEW*}}}}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected);
        // A fresh pane for each case, so that the folders opened and the row selected by the case
        // before do not influence where the next folder goes.
        m_pane.reset();
        makePane(QSize(320, 400));
        for (const QString &folder : c.expanded)
            expand(folder);
        if (*c.selected)
            select(QString::fromLatin1(c.selected));
        // The 2 is the kind of row to create, here a folder. It is a different numbering from the
        // edit kinds, where 2 is named "Delete".
        m_pane->createLayoutItemOfKind(2);
        EXPECT_EQ(outlineWithNew(), QString::fromLatin1(c.outline));
        // Takes the new folder out of the shared layout, so each case starts from the tree built
        // in SetUp. Clearing the stack also drops the step that could still be redone.
        m_undoStack->undo();
        m_undoStack->clear();
    }
}
