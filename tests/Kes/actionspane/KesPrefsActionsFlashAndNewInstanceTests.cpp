// The Actions pane's flash and new instances over the real actions coordinator and a temporary store:
// flashing an extension's rows clears the filter, opens the folders that hold them, selects the first and
// dims each row in and out; "New Instance" adds the provider's canonical action when the layout has none,
// else a further one, where the selection says, as one undo step.

#include "ActionsPaneCoordinatorSupport.h"

#include "Kes/actionspane/KesPrefsLayoutTree.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kestest::kCopy;
using kestest::kSearch;
using kestest::kSpell;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesPrefsActionsFlashAndNewInstanceTest : public kestest::ActionsPaneStoreTest {
protected:
    /// A1 (Copy); F1 { A2 (Search); F2 { A3 (Copy) } }; A4 (Search).
    void seed()
    {
        addAction("A1", kCopy, "1000");
        Item f1 = addFolder("F1", "2000");
        addAction("A2", kSearch, "1000", f1);
        Item f2 = addFolder("F2", "2000", f1);
        addAction("A3", kCopy, "1000", f2)->setCanonical(false);
        addAction("A4", kSearch, "3000")->setCanonical(false);
        save();
        makePane(QSize(360, 320));
    }
    /// The veils over the list's rows, by the row each covers.
    QStringList flashedRows() const
    {
        QStringList rows;
        for (QWidget *veil : m_pane->outlineView()->viewport()->findChildren<QWidget *>(s("KesRowFlash"))) {
            const QModelIndex index = m_pane->outlineView()->indexAt(veil->geometry().center());
            rows.append(m_pane->outlineModel()->itemForIndex(index)->layoutItemIdentifier());
        }
        rows.sort();
        return rows;
    }
};

} // namespace

TEST_F(KesPrefsActionsFlashAndNewInstanceTest,
       FlashingClearsTheFilterOpensTheFoldersSelectsTheFirstAndFlashesEachRow)
{
    seed();
    m_pane->filterField()->setText(s("search"));
    ASSERT_TRUE(m_pane->isFiltering());
    m_pane->flashActionsWithProviderIdentifier(kCopy);
    EXPECT_TRUE(flashedRows().isEmpty()) << "on a later turn";
    ASSERT_TRUE(kestest::pumpUntil([&] { return !flashedRows().isEmpty(); }));
    EXPECT_FALSE(m_pane->isFiltering());
    EXPECT_EQ(m_pane->filterField()->text(), QString());
    EXPECT_EQ(outlineText(), s("A1* F1+{A2 F2+{A3}} A4"));
    EXPECT_EQ(flashedRows(), (QStringList{s("A1"), s("A3")}));
    EXPECT_EQ(m_pane->expandedFolderLayoutItemIdentifiers(), (QSet<QString>{s("F1"), s("F2")}));

    // Each veil dims its row and lets it show again, five times, then goes.
    QWidget *veil = m_pane->outlineView()->viewport()->findChild<QWidget *>(s("KesRowFlash"));
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(veil->graphicsEffect());
    ASSERT_TRUE(opacity);
    double highest = 0;
    int dimmings = 0;
    bool rising = false;
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            if (flashedRows().isEmpty())
                return true;
            const double now = opacity->opacity();
            if (now > highest + 0.01 && !rising) {
                rising = true;
                ++dimmings;
            } else if (now < highest - 0.01) {
                rising = false;
            }
            highest = now;
            return false;
        },
        10000));
    EXPECT_GE(dimmings, 2) << "it flashes more than once";
    EXPECT_LE(dimmings, KesPrefsActionsViewController::kFlashCount);

    // A provider without rows flashes nothing and leaves the selection.
    m_pane->flashActionsWithProviderIdentifier(kSpell);
    kestest::pumpFor(50);
    EXPECT_TRUE(flashedRows().isEmpty());
    EXPECT_EQ(outlineText(), s("A1* F1+{A2 F2+{A3}} A4"));
}

TEST_F(KesPrefsActionsFlashAndNewInstanceTest, NewInstanceAddsTheCanonicalActionOrAFurtherOneAtTheSelection)
{
    seed();
    const struct {
        const char *name;
        const char *selected; // "" for none
        bool expandF1;
        QString provider;
        const char *parent; // where the new row lands: "" for the top level
        qsizetype index;
    } cases[] = {
        {"nothing selected: the end of the top level", "", false, kSpell, "", 3},
        {"after the selected row", "A1", false, kSearch, "", 1},
        {"the top of a selected open folder", "F1", true, kCopy, "F1", 0},
        {"after a row inside a folder (below the copy the last case made)", "A2", true, kSpell, "F1", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expandF1)
            expand(s("F1"));
        if (*c.selected)
            select(s(c.selected));
        else
            m_pane->outlineView()->selectionModel()->clearSelection();
        const QList<KesPrefsItemInfoPtr> &rows = m_pane->layoutTree().allItems();
        const bool firstOfItsProvider =
            std::none_of(rows.begin(), rows.end(), [&](const KesPrefsItemInfoPtr &row) {
                return row->providerIdentifier() == c.provider;
            });
        const int steps = m_undoStack->count();
        const auto before = m_coordinator->layoutSnapshot();
        m_pane->createNewInstanceForProviderIdentifier(c.provider);
        const auto after = m_coordinator->layoutSnapshot();
        ASSERT_EQ(m_undoStack->count(), steps + 1);
        EXPECT_EQ(m_undoStack->undoText(), s("Add"));
        // The new row is the selected one, where the case says.
        const KesPrefsItemInfoPtr selected = m_pane->selectedLayoutItem();
        ASSERT_TRUE(selected);
        EXPECT_EQ(before->itemWithIdentifier(selected->layoutItemIdentifier()), nullptr) << "a new row";
        EXPECT_EQ(selected->providerIdentifier(), c.provider);
        EXPECT_EQ(after->parentIdentifierForItemIdentifier(selected->layoutItemIdentifier()), s(c.parent));
        const QList<KesLayoutSnapshotItemPtr> siblings =
            *c.parent ? after->itemWithIdentifier(s(c.parent))->children() : after->rootItems();
        ASSERT_GT(siblings.size(), c.index);
        EXPECT_EQ(siblings[c.index]->identifier(), selected->layoutItemIdentifier());
        // Spell has no action yet: its first is the canonical one, named as the extension; a further one
        // of Search or Copy gets a name of its own.
        const QString name = after->itemWithIdentifier(selected->layoutItemIdentifier())->rawName();
        if (firstOfItsProvider)
            EXPECT_EQ(name, QString()) << "canonical";
        else
            EXPECT_FALSE(name.isEmpty()) << "a further instance is named";
    }
    // The row menu offers it for an action that allows more than one.
    const std::unique_ptr<QMenu> menu = m_pane->menuForItem(m_pane->itemWithLayoutItemIdentifier(s("A2")));
    QAction *newInstance = nullptr;
    for (QAction *action : menu->findChildren<QAction *>())
        if (action->text() == s("New Instance"))
            newInstance = action;
    ASSERT_TRUE(newInstance);
    EXPECT_EQ(newInstance->isEnabled(),
              m_pane->itemWithLayoutItemIdentifier(s("A2"))->duplicationCommandsEnabled());
}
