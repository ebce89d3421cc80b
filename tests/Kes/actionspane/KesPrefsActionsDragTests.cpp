// Drops in the Actions pane over the real actions coordinator and a temporary store: the outline's
// proposal from the row under the pointer, the move a drop makes (one undo step; none where the row
// already is), a closed folder opened by a drop, and the drags the pane refuses.

#include "ActionsPaneCoordinatorSupport.h"

#include "Kes/actionspane/KesActionsOutlineView.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using kestest::kCopy;
using kestest::kSearch;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesPrefsActionsDragTest : public kestest::ActionsPaneStoreTest {
protected:
    /// A1; F1 { A2 }; F2 { A3 }; A4.
    void seed()
    {
        addAction("A1", kCopy, "1000");
        Item f1 = addFolder("F1", "2000");
        addAction("A2", kSearch, "1000", f1);
        Item f2 = addFolder("F2", "3000");
        addAction("A3", kSearch, "1000", f2);
        addAction("A4", kCopy, "4000")->setCanonical(false);
        save();
    }
    std::unique_ptr<QMimeData> dragOf(const char *identifier)
    {
        return m_pane->pasteboardWriterForItem(m_pane->itemWithLayoutItemIdentifier(s(identifier)));
    }
    /// A point inside the row: `fraction` of its height down, `x` from the viewport's left edge.
    QPoint pointIn(const char *identifier, double fraction, int x) const
    {
        const QRect row =
            m_pane->outlineView()->visualRect(m_pane->outlineModel()->indexForIdentifier(s(identifier)));
        return QPoint(x, row.top() + int(row.height() * fraction));
    }
    /// What a drop at the point would do, as the outline asks it.
    bool drop(const QMimeData *data, const QPoint &point)
    {
        KesActionsOutlineView *outline = m_pane->outlineView();
        const auto [item, index] = outline->proposedDropPosition(point);
        return m_pane->acceptDrop(data, point, item, index, outline->placementGeometry());
    }
    bool hover(const QMimeData *data, const QPoint &point)
    {
        KesActionsOutlineView *outline = m_pane->outlineView();
        const auto [item, index] = outline->proposedDropPosition(point);
        return m_pane->validateDrop(data, point, item, index, outline->placementGeometry());
    }
};

TEST_F(KesPrefsActionsDragTest, TheOutlineProposesFromTheRowUnderThePointer)
{
    seed();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    expand("F1");
    KesActionsOutlineView *outline = pane.outlineView();
    const auto proposal = [&](const QPoint &point) {
        const auto [item, index] = outline->proposedDropPosition(point);
        return (item ? item->layoutItemIdentifier() : s("top")) + ":" + QString::number(index);
    };
    const struct {
        const char *row;
        double fraction;
        const char *expected;
    } cases[] = {
        {"A1", 0.2, "top:0"}, {"A1", 0.8, "top:1"}, // an action: above or below it
        {"F1", 0.1, "top:1"}, {"F1", 0.5, "F1:-1"}, // a folder: on its middle half
        {"F1", 0.9, "F1:0"},                        // below an open folder: its top
        {"F2", 0.9, "top:3"},                       // below a closed one: after it
        {"A2", 0.8, "F1:1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.fraction));
        EXPECT_EQ(proposal(pointIn(c.row, c.fraction, 60)), s(c.expected));
    }
    EXPECT_EQ(proposal(QPoint(60, 390)), s("top:4")) << "below every row";
}

TEST_F(KesPrefsActionsDragTest, ADropMovesTheRowAsOneUndoStepAndADropInPlaceMakesNone)
{
    seed();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    const QString layout = snapshotText();
    // Just below itself: where it is.
    EXPECT_TRUE(drop(dragOf("A1").get(), pointIn("A1", 0.9, 60)));
    EXPECT_EQ(snapshotText(), layout);
    EXPECT_EQ(m_undoStack->count(), 0);

    // Onto the closed folder F2, in as far as its children: its end, and it opens and stays open.
    EXPECT_TRUE(drop(dragOf("A1").get(), pointIn("F2", 0.5, 200)));
    EXPECT_EQ(outlineText(), s("F1{A2} F2+{A3 A1} A4"));
    EXPECT_TRUE(pane.expandedFolderLayoutItemIdentifiers().contains(s("F2")));
    EXPECT_EQ(m_undoStack->count(), 1);
    EXPECT_EQ(m_undoStack->undoText(), s("Move"));
    EXPECT_FALSE(pane.cachedDragReorderTarget());
    EXPECT_TRUE(pane.dropTargetFolderLayoutItemIdentifier().isEmpty());

    m_undoStack->undo();
    EXPECT_EQ(snapshotText(), layout);
    EXPECT_EQ(outlineText(), s("A1 F1{A2} F2{A3} A4"));
    m_undoStack->redo();
    EXPECT_EQ(outlineText(), s("F1{A2} F2+{A3 A1} A4"));
}

TEST_F(KesPrefsActionsDragTest, HoveringShowsTheTargetAndRefusedDragsShowNothing)
{
    seed();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    const std::unique_ptr<QMimeData> a4 = dragOf("A4");
    ASSERT_TRUE(a4);
    EXPECT_EQ(a4->formats(), QStringList{s("application/x-kestrix-action-reorder")});
    EXPECT_EQ(a4->data(s("application/x-kestrix-action-reorder")), QByteArray("A4"));

    EXPECT_TRUE(hover(a4.get(), pointIn("F1", 0.5, 200)));
    EXPECT_EQ(pane.dropTargetFolderLayoutItemIdentifier(), s("F1"));
    ASSERT_TRUE(pane.cachedDragReorderTarget());
    EXPECT_EQ(pane.cachedDragReorderTarget()->visibleChildIndex, 1);

    // A drag of no row of the list, or of none at all, is refused and clears what the last hover showed.
    QMimeData stranger;
    stranger.setData(s("application/x-kestrix-action-reorder"), "GONE");
    QMimeData text;
    text.setText(s("A4"));
    for (const QMimeData *data :
         {static_cast<const QMimeData *>(&stranger), static_cast<const QMimeData *>(&text)}) {
        EXPECT_TRUE(hover(a4.get(), pointIn("F1", 0.5, 200)));
        EXPECT_FALSE(hover(data, pointIn("F1", 0.5, 200)));
        EXPECT_FALSE(pane.cachedDragReorderTarget());
        EXPECT_TRUE(pane.dropTargetFolderLayoutItemIdentifier().isEmpty());
        EXPECT_FALSE(drop(data, pointIn("F1", 0.5, 200)));
    }

    // While filtering nothing is dragged, and a drag that reaches the list is refused.
    EXPECT_TRUE(hover(a4.get(), pointIn("F1", 0.5, 200)));
    pane.filterField()->setText(s("A"));
    EXPECT_FALSE(pane.pasteboardWriterForItem(pane.itemWithLayoutItemIdentifier("A1")));
    EXPECT_FALSE(hover(a4.get(), QPoint(60, 5)));
    EXPECT_FALSE(pane.cachedDragReorderTarget());
    EXPECT_TRUE(pane.dropTargetFolderLayoutItemIdentifier().isEmpty());
    EXPECT_FALSE(drop(a4.get(), QPoint(60, 5)));
    EXPECT_EQ(m_undoStack->count(), 0);
}

} // namespace
